// The hunt level played in a real game: the catalogue makes it by its type name, a World on
// the game's state list creates and enters it, its hunt spawn points are made by the World's
// game-object system as the map loader makes them, and the missions are read from the
// game's "Missions/Missions.xml". The roster, the predators and the hunt screens come from
// test hooks, as the hunt game gives them.

#include "HuntGame/Manager/HuntGameRegistration.h"
#include "HuntGame/Objects/DabbetHunterGameCharacter.h"
#include "HuntGame/Objects/DabbetHunterLevelObjects.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPauseMenuState.h"
#include "HuntGame/Objects/DabbetHunterStory.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPostHuntState.h"

#include "KestGame/GameStates/LevelEndStates.h"
#include "KestGame/GameStates/MaskScreenState.h"
#include "KestGame/GameStates/PauseMenuState.h"
#include "KestGame/GameStates/RunningWorldTestSupport.h"
#include "KestGame/Manager/Game/GameTestStates.h"
#include "KestGame/Manager/GameObjectSystem/ResourceManagerRegistry.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "KestGame/Objects/ResourceManagers/ObjectTypeRegistration.h"
#include "KestGame/Objects/Transition/MaskScreenInOutNode.h"
#include "Platform/PlatformAnalytics.h"
#include "Support/KestTestLog.h"

#include <tinyxml.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
// Extra attributes for Point, each a name and its value as text. A vector rather than a map, so
// they are handed over in the order written.
typedef std::vector<std::pair<std::string, std::string>> Properties;
const char kStoryTag[] = "DabbetHunterStoryTest";
const TypeName kKilledADoe("KilledADoe");
const TypeName kKilledByAPredator("KilledByAPredator");

// Meadow holds two levels so that H1 is not the last of its set and H2 is, which the outro check
// needs. Snow is there for its display name, which gives the second pair of depth scales. Levels
// are looked up by DirectoryName, so SelectLevel takes "Meadow" and not "MEADOW".
const char kCatalogue[] = R"(<?xml version="1.0" ?>
<Levels>
  <LeaderboardInfo />
  <LevelList DirectoryName="Meadow" DisplayName="MEADOW">
    <LeaderboardInfo />
    <LevelSet Type="Story" DisplayName="Story"><LeaderboardInfo />
      <Level Type="DabbetHunterStory" LevelName="H1" Unlocked="true" Duration="60"><LeaderboardInfo /></Level>
      <Level Type="DabbetHunterStory" LevelName="H2"><LeaderboardInfo /></Level>
    </LevelSet>
  </LevelList>
  <LevelList DirectoryName="Snow" DisplayName="SNOW">
    <LeaderboardInfo />
    <LevelSet Type="Story" DisplayName="Story"><LeaderboardInfo />
      <Level Type="DabbetHunterStory" LevelName="S1"><LeaderboardInfo /></Level>
    </LevelSet>
  </LevelList>
</Levels>
)";

/// A mission of the current group with kill conditions of the creatures (three each). Each
/// table gets a mission of its own number: the player's saved progress of an earlier table
/// (a mission without conditions is complete) must not apply to it.
std::string KillMission(const std::vector<std::string>& creatures)
{
    // The counter lives as long as the process, so numbers do not repeat between tests either. The
    // first mission gets 101 and the category M101.
    static int s_Guid = 100;
    const std::string guid = std::to_string(++s_Guid);
    std::string text = "<Achievement Name=\"Achievement\" Guid=\"" + guid + "\" MissionCategory=\"M" + guid + "\">";
    // Condition numbers begin at 1 again in each mission; only the mission's own number has to be
    // new. For {"Wolf", "BuckA"} the conditions are 1 and 2. An empty list gives a mission without
    // conditions.
    int condition = 1;
    for (const std::string& creature : creatures)
        text += "<Condition Name=\"CharacterDeathCondition\" Guid=\"" + std::to_string(condition++) +
                "\" CountStored=\"3\" CharacterName=\"" + creature + "\" />";
    return text + "</Achievement>";
}

/// The mission table: "Current" (first, so current) with the mission, "Theme 0" with its
/// "Hunting Series" of the given number of complete missions (none: no series), "Persistent".
/// The current group is numbered anew each time, for the same reason as its mission.
std::string MissionTable(const std::string& mission, int seriesComplete)
{
    // The first current group is 1001. The fixed groups 20, 21 and 30 lie below both counters'
    // starting values, so the generated numbers cannot meet them.
    static int s_GroupGuid = 1000;
    const std::string current = std::to_string(++s_GroupGuid);
    std::string series;
    // Zero and a negative count are different cases: 0 writes an empty series group, -1 writes no
    // group at all. The doe limit tells them apart, with band 0 for the first and band 2 for the
    // second.
    if (seriesComplete >= 0)
    {
        series = "<AchievementGroup Name=\"AchievementGroup\" Guid=\"21\" GroupName=\"Hunting Series\">";
        // These missions have no conditions, which is what makes them count as complete. A count
        // of 15 writes the numbers 5000 to 5014.
        for (int i = 0; i < seriesComplete; ++i)
            series += "<Achievement Name=\"Achievement\" Guid=\"" + std::to_string(5000 + i) + "\" />";
        series += "</AchievementGroup>";
    }
    return "<KestXMLDescriptiveNodeFile Version=\"1\"><MissionManager Name=\"MissionManager\">"
           "<AchievementGroup Name=\"AchievementGroup\" Guid=\"" + current + "\" GroupName=\"Current\">" +
           mission +
           "</AchievementGroup>"
           "<AchievementGroup Name=\"AchievementGroup\" Guid=\"20\" GroupName=\"Theme 0\">" +
           series +
           "</AchievementGroup>"
           "<AchievementGroup Name=\"AchievementGroup\" Guid=\"30\" GroupName=\"Persistent\"></AchievementGroup>"
           "</MissionManager></KestXMLDescriptiveNodeFile>";
}

/// What the hunt game answers, as the test sets it; the screens are recording test states.
class TestHooks : public DabbetHunterStoryHooks
{
public:
    // On false the caller's modes are left untouched, so the level has to work with what it had.
    // That is the answer for a null mission and, until a test sets m_bHasModes, for every mission.
    bool GetMissionModes(Achievement* mission, HuntMissionModes* modes) override
    {
        if (!mission || !m_bHasModes)
            return false;
        *modes = m_Modes;
        return true;
    }
    // Gives the same roster whatever the mission is, empty entries included, and reports success
    // even when nothing was set. An empty entry tells the level to leave the creature of its spawn
    // points alone.
    bool GetHuntCreatureTypes(Achievement* mission, std::string roster[kHuntRosterSize]) override
    {
        (void)mission;
        for (int i = 0; i < kHuntRosterSize; ++i)
            roster[i] = m_Roster[i];
        return true;
    }
    // The name is turned into a std::string for the lookup, so it must not be null, and it has to
    // match exactly, case included.
    bool IsPredator(const char* creature) override { return m_Predators.count(creature) != 0; }
    // Adds one entry for each call, so the length of m_Starts shows how often a hunt was announced
    // and the entry shows whether it was a stampede.
    void NotifyHuntStarted(MissionManager* missions, bool stampede) override
    {
        (void)missions;
        m_Starts.push_back(stampede);
    }
    GameState* CreatePreHuntState() override { return Made("PreHunt"); }
    GameState* CreateKilledADoeState() override { return Made("KilledADoe"); }
    GameState* CreateKilledByAPredatorState(const TypeName& predator) override
    {
        // The kind is kept here because the recording state has no place for it; the test compares
        // it after the pop-up has been pushed.
        m_Predator = predator;
        return Made("KilledByAPredator");
    }

    // The new state is marked to be deleted when it finishes, so the hooks keep only its name and
    // never its pointer. The state does hold a pointer to m_Events, which is why the hooks have to
    // outlive the states they made.
    TestState* Made(const char* name)
    {
        TestState* state = new TestState(name, &m_Events, false);
        state->m_bDeleteWhenFinished = true;
        m_Made.push_back(name);
        return state;
    }

    bool m_bHasModes = false;
    HuntMissionModes m_Modes;
    std::string m_Roster[kHuntRosterSize];
    std::set<std::string> m_Predators;
    std::vector<bool> m_Starts;
    std::vector<std::string> m_Made;
    StateEvents m_Events;
    TypeName m_Predator;
};

/// The level-complete screens on the game's state list.
int CountLevelWinStates(const cGameBase& game)
{
    int count = 0;
    // The null test comes before the name is read, and && binds tighter than the conditional, so a
    // null entry simply adds 0.
    for (GameState* state : game.GetStates())
        count += state && std::strcmp(state->GetName(), "LevelWin") == 0 ? 1 : 0;
    return count;
}

/// A shooting-target generator: only its type counts to the level.
class TestGenerator : public GameObject
{
public:
    // These four letters have to be the id with which the pickup test asks for the generators'
    // resource manager; the level collects the objects by that type.
    KEST_DECLARE_NODE_TYPE('s', 't', 'g', 'e')
};

/// The game as the hunt game answers its types: the World walks the hunt spawn points for the
/// creature definitions to load.
class HuntTestGame : public RunningWorldGame
{
public:
    // The same id with which Point creates its objects. With another one the World's walk would
    // pass over the test's spawn points, and their creatures would not be loaded on entering.
    TypeId GetSpawnPointType() override { return TypeId("dhsp"); }
    TypeId GetWeaponType() override { return TypeId("dhwh"); }
};

// Plays the catalogue's level with the test's hooks installed. The usual order in a test is to
// load the missions, start a World, make the spawn points, call BuildSpawnLists and only then
// start the hunt or assign creatures, because each step reads what the one before it left. m_Story
// is the game's current level and belongs to the catalogue, so it is valid only as long as m_Game.
class HuntStoryTest : public KestGameObjectFixture
{
protected:
    void AfterSetUp() override
    {
        KestGameObjectFixture::AfterSetUp();
        RegisterGameTypes();
        RegisterHuntGameTypes();
        // The set-up runs before each test but the behaviour registry lasts for the whole process,
        // so the flag lets the idle behaviour be registered once only.
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            RegisterBehaviourType<behaviourRunningWorldIdle>();
        }
        // The hooks are one setting shared by the whole process. They go in before the game and
        // its levels exist, and the earlier ones are kept so that the tear-down can put them back.
        m_PreviousHooks = SetDabbetHunterStoryHooks(&m_Hooks);
        m_Game.reset(new HuntTestGame());
        Write("Levels/Levels.xml", kCatalogue);
        ASSERT_TRUE(m_Game->GetLevelMgr().Load("Levels//Levels.xml"));
        SelectLevel("Meadow", "H1");
        // Point and the bounds box name this file as their DefinitionPath, so it has to be there
        // before any object is made.
        WriteDefinition("Object.xml", "");
        // The analytics object is shared by all tests in the process. Without the reset, events of
        // an earlier test would be counted in this one.
        GetPlatformAnalytics().Reset();
    }
    void BeforeTearDown() override
    {
        // The states go first, while the game and the hooks they use are still there, then the
        // game with its levels. The hooks are put back last: m_Hooks dies with the fixture, so a
        // pointer to it must not stay installed.
        m_Game->RemoveAllStates();
        m_Game.reset();
        SetDabbetHunterStoryHooks(m_PreviousHooks);
    }

    void SelectLevel(const char* list, const char* name)
    {
        Level* level = m_Game->GetLevelMgr().FindLevel(list, LevelSetTypeId("Story"), name);
        ASSERT_NE(level, nullptr);
        // The current level and m_Story are changed together, since the game reads the one and the
        // tests the other. After a second call every use of m_Story means the new level.
        m_Game->GetLevelMgr().SetCurrentLevel(level);
        m_Story = AsDabbetHunterStory(level);
        ASSERT_NE(m_Story, nullptr);
    }
    void LoadMissions(const std::string& mission, int seriesComplete)
    {
        // The same file is overwritten and read again, so a loop can go from case to case within
        // one game. KillMission and MissionTable number their contents anew, which keeps the
        // progress of the last case out of the next.
        Write("Missions/Missions.xml", MissionTable(mission, seriesComplete));
        ASSERT_TRUE(m_Game->GetMissionManager()->Load());
    }
    /// A World at the bottom of the stack that has created the level.
    World* StartWorld()
    {
        // The World is put on the state list before it is initialised. A test that starts another
        // one calls RemoveAllStates first, and from then on must not use the old World's pointer.
        World* world = new World();
        m_Game->PushState(world, kPlaceBottom);
        EXPECT_TRUE(world->Initialise());
        return world;
    }
    /// A hunt spawn point made as the map loader makes it.
    DabbetHunterSpawnPoint* Point(World* world, const char* name, const char* creature, bool player = false,
                                  const Properties& extra = Properties())
    {
        AttributeMap map;
        for (const auto& property : extra)
            SetAttribute(&map, KestStringRef(property.first.c_str()), property.second.c_str());
        SetAttribute(&map, KestStringRef("DefinitionPath"), "Object.xml");
        SetAttribute(&map, KestStringRef("Name"), name);
        SetAttribute(&map, KestStringRef("CharacterToCreateName"), creature);
        SetAttribute(&map, KestStringRef("CharacterUniqueIdentifierName"), creature);
        // The maps name the spawn behaviour: with it the creature's name id is taken.
        SetAttribute(&map, KestStringRef("SpawnBehaviourBaseType"), "Spawn");
        SetAttribute(&map, KestStringRef("IsPlayer"), player ? "true" : "false");
        // The reader only points at the local map, and both are gone when this method returns. The
        // spawn point therefore has to take its values during CreateGameObject.
        AttributeReader reader(&map);
        GameObject* object = world->GetGameObjectSystem().CreateGameObject(TypeId("dhsp"), m_Story, 0.0f, 0.0f, 32,
                                                                           32, &reader, false, false);
        // The cast is not checked; it relies on the id "dhsp" giving this class. A null from the
        // creation stays null, so tests can still assert on the result.
        return static_cast<DabbetHunterSpawnPoint*>(object);
    }
    static std::string Creature(const DabbetHunterSpawnPoint* point)
    {
        // A name id without text gives a null pointer, from which a std::string must not be built,
        // so it is turned into an empty string.
        const char* name = point->GetCharacterToCreateNameId().name.CStr();
        return name ? name : "";
    }
    static bool Holds(const DabbetHunterStory::SpawnPointList& list, const DabbetHunterSpawnPoint* point)
    {
        // Compares pointers, not names, because several points may carry the same creature.
        return std::find(list.begin(), list.end(), point) != list.end();
    }

    // Declared before m_Game, so it is destroyed after it. Members go in reverse order, and the
    // game may still hold states that point into the hooks.
    TestHooks m_Hooks;
    DabbetHunterStoryHooks* m_PreviousHooks = nullptr;
    std::unique_ptr<HuntTestGame> m_Game;
    DabbetHunterStory* m_Story = nullptr;
};
} // namespace

TEST_F(HuntStoryTest, TheCatalogueMakesTheHuntLevelByItsTypeName)
{
    EXPECT_EQ(*m_Story->GetType(), TypeName("DabbetHunterStory").id);
    // A second level made straight from the registry, apart from the one in the catalogue. The
    // strong reference below holds it for the rest of the test.
    Level* made = NodeTypeRegistry<Level>::Instance().Create(kStoryTag, LevelClassId("DabbetHunterStory"), nullptr);
    ASSERT_NE(made, nullptr);
    KestStrongRef<Level> held(made);
    EXPECT_NE(AsDabbetHunterStory(made), nullptr);
    EXPECT_STREQ(m_Story->GetHudType(), "DabbetHunterHUD");
    EXPECT_STREQ(m_Story->GetPauseStateType(), "DabbetHunterPauseMenuState");
    EXPECT_STREQ(m_Story->GetLevelCompleteStateType(), "DabbetHunterPostHuntState");
    EXPECT_EQ(m_Story->GetTimeBonus(), 0);
    EXPECT_EQ(m_Story->GetControlScheme(), 20);

    // Depth scales by the level list's display name.
    EXPECT_FLOAT_EQ(m_Story->GetFarDepthScale(), 0.2f);
    EXPECT_FLOAT_EQ(m_Story->GetNearDepthScale(), 1.0f);
    // Moves m_Story to the level S1, so the same two getters now answer for the list shown as
    // SNOW.
    SelectLevel("Snow", "S1");
    EXPECT_FLOAT_EQ(m_Story->GetFarDepthScale(), 0.4f);
    EXPECT_FLOAT_EQ(m_Story->GetNearDepthScale(), 0.92f);
}

TEST_F(HuntStoryTest, SpawnPointsAreSortedByCreatureAndByName)
{
    World* world = StartWorld();
    DabbetHunterSpawnPoint* doe = Point(world, "Doe01", "DabbetDoe");
    DabbetHunterSpawnPoint* buck = Point(world, "Buck01", "DabbetBuck");
    DabbetHunterSpawnPoint* stampede = Point(world, "StampedeEast01", "DabbetBuck");
    // Written in lower case on purpose, like the flock point below: the names are matched without
    // regard to case.
    DabbetHunterSpawnPoint* west = Point(world, "stampedewest7", "DabbetRhino");
    DabbetHunterSpawnPoint* bird = Point(world, "Bird01", "SeitanBird");
    DabbetHunterSpawnPoint* flock = Point(world, "seitanflockwest2", "SeitanBird");
    // The name holds both "Flock" and "East", yet the point belongs to the upper east list and not
    // to the plain east flock as well.
    DabbetHunterSpawnPoint* upper = Point(world, "SeitanFlockUpperEast1", "SeitanBird");
    DabbetHunterSpawnPoint* golden = Point(world, "Golden", "DabbetGolden");
    DabbetHunterSpawnPoint* dog = Point(world, "Dog", "DabbetDog");
    DabbetHunterSpawnPoint* player = Point(world, "PlayerSpawn", "Hunter", true);
    ASSERT_NE(player, nullptr);
    m_Story->BuildSpawnLists();

    // Creature and name work together here. StampedeEast01 is a buck but goes into neither the
    // buck nor the default list, while the rhino point stampedewest7 stays in both of its usual
    // lists besides the western stampede. Flock points leave the default list, and the player's
    // point is in no list at all.
    const struct
    {
        DabbetHunterSpawnPoint* point;
        const char* lists;  // the lists it is in, by letter
    } kCases[] = {
        // d doe, b buck, g golden, r rhino, o dog, D default, W/E stampede, w/e flock, u/v upper west/east, A all
        {doe, "dDA"},   {buck, "bDA"},  {stampede, "EA"}, {west, "rDWA"}, {bird, "DA"},
        {flock, "wA"},  {upper, "vA"},  {golden, "gDA"},  {dog, "oDA"},   {player, ""},
    };
    const std::map<char, const DabbetHunterStory::SpawnPointList*> lists = {
        {'d', &m_Story->GetDoeSpawnPoints()},           {'b', &m_Story->GetBuckSpawnPoints()},
        {'g', &m_Story->GetGoldenSpawnPoints()},        {'r', &m_Story->GetRhinoSpawnPoints()},
        {'o', &m_Story->GetDogSpawnPoints()},           {'D', &m_Story->GetDefaultSpawnPoints()},
        {'W', &m_Story->GetStampedeWestSpawnPoints()},  {'E', &m_Story->GetStampedeEastSpawnPoints()},
        {'w', &m_Story->GetFlockWestSpawnPoints()},     {'e', &m_Story->GetFlockEastSpawnPoints()},
        {'u', &m_Story->GetFlockUpperWestSpawnPoints()}, {'v', &m_Story->GetFlockUpperEastSpawnPoints()},
        {'A', &m_Story->GetAllSpawnPoints()},
    };
    for (const auto& c : kCases)
    {
        ASSERT_NE(c.point, nullptr);
        // Every point is checked against every list, so a point in a list too many fails just like
        // one that is left out: 10 points by 13 lists make 130 checks. Letters differ by case, as
        // w is the west flock and W the west stampede.
        for (const auto& list : lists)
        {
            const bool expected = std::string(c.lists).find(list.first) != std::string::npos;
            EXPECT_EQ(Holds(*list.second, c.point), expected) << c.point->m_Name.CStr() << " list " << list.first;
        }
    }

    // Leaving the level empties the lists.
    m_Story->OnLevelExit(world);
    EXPECT_TRUE(m_Story->GetAllSpawnPoints().empty());
    EXPECT_TRUE(m_Story->GetDefaultSpawnPoints().empty());
}

TEST_F(HuntStoryTest, TheDoeLimitFollowsTheFirstThemesHuntingSeries)
{
    // The counts lie on both sides of each change: 1 and 2, 14 and 15, 30 and 31. A player without
    // the series group gets the same band as one with 2 complete missions, not the band of a
    // beginner.
    const struct
    {
        int complete;  // -1: no series group
        int32_t band;
    } kCases[] = {{0, 0}, {1, 0}, {2, 2}, {14, 2}, {15, 3}, {30, 3}, {31, 4}, {-1, 2}};
    for (const auto& c : kCases)
    {
        LoadMissions(KillMission({"DabbetBuck"}), c.complete);
        EXPECT_EQ(m_Story->GetDoeBand(), c.band) << c.complete;
    }

    // At the hunt start the doe points get the doe and the limit, the rhino points the
    // restriction (the roster holds the mission's creature: nothing is placed).
    m_Hooks.m_Roster[1] = "DabbetBuck";
    // Fifteen complete missions give band 3, and that is the number expected below as the doe
    // point's limit in the level.
    LoadMissions(KillMission({"DabbetBuck"}), 15);
    World* world = StartWorld();
    DabbetHunterSpawnPoint* doe = Point(world, "Doe01", "DabbetDoe");
    DabbetHunterSpawnPoint* rhino = Point(world, "Rhino01", "DabbetRhino");
    m_Story->BuildSpawnLists();
    // The doe point is given a wrong creature first. Otherwise it would still carry DabbetDoe from
    // its map attributes, and the check below would pass even if the hunt start had set nothing.
    doe->SetCharacterName("DabbetBuck");
    m_Story->ResetCamera(world);
    EXPECT_EQ(Creature(doe), "DabbetDoe");
    EXPECT_EQ(doe->m_MaxOfTypeActiveInLevel, 3);
    EXPECT_EQ(Creature(rhino), "DabbetRhino");
    EXPECT_TRUE(rhino->m_bRestrictEnvironmentMovement);
}

TEST_F(HuntStoryTest, TheRosterAndTheKillConditionsDecideTheCreatures)
{
    // The names all differ, so each spawn point shows which entry it was given: golden takes entry
    // 0, the bucks 1 and 2, the rhino 3 and the dog 5. No point here takes entry 4, so its
    // expected value is not compared.
    const std::string kBase[kHuntRosterSize] = {"Golden", "BuckA", "BuckB", "Rhino", "Spare", "Dog"};
    const struct
    {
        const char* name;
        std::vector<std::string> conditions;
        std::vector<std::string> predators;
        std::string expected[kHuntRosterSize];  // the entries as the spawn points get them
        std::string stampede;                   // "" : the stampede points keep their map creature
    } kCases[] = {
        {"roster as it is", {}, {}, {"Golden", "BuckA", "BuckB", "Rhino", "Spare", "Dog"}, ""},
        {"conditions in the roster change nothing", {"BuckB"}, {}, {"Golden", "BuckA", "BuckB", "Rhino", "", "Dog"},
         "BuckB"},
        {"a missing creature places every condition from entry 3 down",
         {"Wolf", "BuckA", "Carrot", "Bear", "Moose"},
         {},
         // k counts every condition: Wolf 3, BuckA 2, Carrot (small) 5, Bear 0, Moose none
         {"Bear", "BuckA", "BuckA", "Wolf", "", "Carrot"},
         "Wolf"},
        {"the last predator found ends in entry 3", {}, {"Golden", "Dog"}, {"Rhino", "BuckA", "BuckB", "Dog", "", "Golden"}, ""},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < kHuntRosterSize; ++i)
            m_Hooks.m_Roster[i] = kBase[i];
        // In the last case the predators are entries 0 and 5. Golden changes places with the Rhino
        // in entry 3, then Dog changes places with Golden, which leaves Rhino in 0, Dog in 3 and
        // Golden in 5.
        m_Hooks.m_Predators = std::set<std::string>(c.predators.begin(), c.predators.end());
        LoadMissions(KillMission(c.conditions), 0);
        // The World of the previous case is still on the state list. It has to go before the next
        // one, so that only this case's spawn points are sorted and assigned.
        m_Game->RemoveAllStates();
        World* world = StartWorld();
        DabbetHunterSpawnPoint* golden = Point(world, "Golden", "DabbetGolden");
        DabbetHunterSpawnPoint* buck0 = Point(world, "Buck0", "DabbetBuck");
        DabbetHunterSpawnPoint* buck1 = Point(world, "Buck1", "DabbetBuck");
        DabbetHunterSpawnPoint* buck2 = Point(world, "Buck2", "DabbetBuck");
        DabbetHunterSpawnPoint* rhino = Point(world, "Rhino", "DabbetRhino");
        DabbetHunterSpawnPoint* dog = Point(world, "Dog", "DabbetDog");
        DabbetHunterSpawnPoint* east = Point(world, "StampedeEast1", "DabbetBuck");
        DabbetHunterSpawnPoint* west = Point(world, "StampedeWest1", "DabbetBuck");
        m_Story->BuildSpawnLists();
        m_Story->AssignHuntCreatures(m_Game->GetMissionManager()->GetCurrentGroup()->GetActiveAchievement(0), true);
        EXPECT_EQ(Creature(golden), c.expected[0]);
        EXPECT_EQ(Creature(buck0), c.expected[1]);
        EXPECT_EQ(Creature(buck1), c.expected[2]);
        // Three buck points share two buck entries in turn: Buck0 takes entry 1, Buck1 entry 2 and
        // Buck2 entry 1 again. With the base roster that is BuckA, BuckB, BuckA.
        EXPECT_EQ(Creature(buck2), c.expected[1]);
        EXPECT_EQ(Creature(rhino), c.expected[3]);
        EXPECT_EQ(Creature(dog), c.expected[5]);
        // The restriction follows the predator into entry 3. Only the last case names predators,
        // so only there is the rhino's point restricted; the golden point stays free although its
        // creature began as a predator.
        EXPECT_EQ(rhino->m_bRestrictEnvironmentMovement, c.predators.size() > 0);
        EXPECT_EQ(golden->m_bRestrictEnvironmentMovement, false);
        const std::string stampede = c.stampede.empty() ? "DabbetBuck" : c.stampede;
        EXPECT_EQ(Creature(east), stampede);
        EXPECT_EQ(Creature(west), stampede);
    }

    // A stampede mission's own creature goes to both stampede lists; an empty entry changes nothing.
    for (int i = 0; i < kHuntRosterSize; ++i)
        m_Hooks.m_Roster[i].clear();
    m_Hooks.m_Predators.clear();
    m_Hooks.m_bHasModes = true;
    m_Hooks.m_Modes.playMode = kPlayModeStampedeEast;
    // The mission also asks for a DabbetBuck, and in the cases above the first kill condition
    // names the stampede creature. The creature given with the mission's modes goes before it.
    m_Hooks.m_Modes.characterToUse = "DabbetBison";
    LoadMissions(KillMission({"DabbetBuck"}), 0);
    m_Game->RemoveAllStates();
    World* world = StartWorld();
    DabbetHunterSpawnPoint* golden = Point(world, "Golden", "DabbetGolden");
    DabbetHunterSpawnPoint* east = Point(world, "StampedeEast1", "DabbetBuck");
    m_Story->BuildSpawnLists();
    m_Story->AssignHuntCreatures(m_Game->GetMissionManager()->GetCurrentGroup()->GetActiveAchievement(0), true);
    EXPECT_EQ(Creature(golden), "DabbetGolden");
    EXPECT_EQ(Creature(east), "DabbetBison");
}

TEST_F(HuntStoryTest, ThePlayModeChoosesTheSpawnPointsTheMapObjectsAndTheLayers)
{
    World* world = StartWorld();
    DabbetHunterSpawnPoint* buck = Point(world, "Buck", "DabbetBuck");
    DabbetHunterSpawnPoint* east = Point(world, "StampedeEast1", "DabbetBuck");
    DabbetHunterSpawnPoint* west = Point(world, "StampedeWest1", "DabbetBuck");
    m_Story->BuildSpawnLists();

    // Mode 3 steps the shared generator once: odd goes west, even east.
    for (int round = 0; round < 4; ++round)
    {
        // The seed is set, one number is drawn, and the same seed is set again, so the level's
        // draw has to give that same number. The expected side is worked out from it, and no seed
        // needs to be odd or even.
        KestRandom::Seed(uint64_t(1000 + round));
        const uint32_t next = KestRandom::Next();
        KestRandom::Seed(uint64_t(1000 + round));
        m_Story->SetPlayMode(kPlayModeStampede);
        m_Story->ResetCamera(world);
        EXPECT_EQ(west->GetOnLevelEnterEnable(), (next & 1) != 0);
        EXPECT_EQ(east->GetOnLevelEnterEnable(), (next & 1) == 0);
        EXPECT_FALSE(buck->GetOnLevelEnterEnable());
        // The low half of the generator's state equals the number last drawn. A second step in the
        // level would move the state on, and everything later that shares the generator would
        // change with it.
        EXPECT_EQ(KestRandom::GetState() & 0xFFFFFFFFu, uint64_t(next));  // one step only
    }
    // A new mode reaches the spawn points only through ResetCamera, so each change of mode is
    // followed by that call before the enable flags are read.
    m_Story->SetPlayMode(kPlayModeDefault);
    m_Story->ResetCamera(world);
    EXPECT_TRUE(buck->GetOnLevelEnterEnable());
    EXPECT_FALSE(east->GetOnLevelEnterEnable());
    m_Story->SetPlayMode(kPlayModeTargetsDefault);
    m_Story->ResetCamera(world);
    EXPECT_FALSE(buck->GetOnLevelEnterEnable());

    // Gallery hunts make only the player's spawn point; other hunts no gallery targets.
    AttributeMap named;
    SetAttribute(&named, KestStringRef("Name"), "PlayerSpawn");
    AttributeReader playerSpawn(&named);
    AttributeMap other;
    SetAttribute(&other, KestStringRef("Name"), "Buck");
    AttributeReader buckSpawn(&other);
    // A spawn point can be asked for by this id, made from its class name, or by the four letters
    // "dhsp". The gallery hunt has to refuse both, or map points would slip in under the other id.
    const TypeId spawnPoint = TypeName("DabbetHunterSpawnPoint").id;
    const TypeId target = TypeName("DabbetHunterShootingGalleryTarget").id;
    for (int32_t mode : {kPlayModeTargetsDefault, kPlayModeTargetsDabbet})
    {
        m_Story->SetPlayMode(mode);
        EXPECT_TRUE(m_Story->AcceptsObject(spawnPoint, &playerSpawn));
        EXPECT_FALSE(m_Story->AcceptsObject(spawnPoint, &buckSpawn));
        EXPECT_FALSE(m_Story->AcceptsObject(TypeId("dhsp"), &buckSpawn));
        EXPECT_TRUE(m_Story->AcceptsObject(target, &buckSpawn));
    }
    m_Story->SetPlayMode(kPlayModeStampede);
    EXPECT_TRUE(m_Story->AcceptsObject(spawnPoint, &buckSpawn));
    EXPECT_FALSE(m_Story->AcceptsObject(target, &buckSpawn));
    // A type that is neither a spawn point nor a gallery target is let through; the filter
    // concerns those two only.
    EXPECT_TRUE(m_Story->AcceptsObject(TypeName("Sheep").id, &buckSpawn));
    // The refused object is not made through the map loader's step.
    m_Story->SetPlayMode(kPlayModeTargetsDefault);
    EXPECT_EQ(m_Story->CreateMapObject(world, TypeId("dhsp"), 0.0f, 0.0f, 32, 32, &buckSpawn, 0), nullptr);

    // The foreground layers by lighting.
    const struct
    {
        int32_t lighting;
        bool fg;
        bool fg2;
    } kLayers[] = {{0, true, true}, {1, true, false}, {2, false, true}, {3, false, false}, {4, false, false}};
    for (const auto& c : kLayers)
    {
        m_Story->SetLightingMode(c.lighting);
        // Lighting 1 keeps Baked_FG and drops Baked_FG2, lighting 2 does the reverse, 0 keeps
        // both, and 3 and 4 keep neither. The background layer below has to pass under all five
        // values.
        EXPECT_EQ(m_Story->AcceptLayerA("Baked_FG"), c.fg) << c.lighting;
        EXPECT_EQ(m_Story->AcceptLayerB("Baked_FG2"), c.fg2) << c.lighting;
        EXPECT_TRUE(m_Story->AcceptLayerA("Baked_BG"));
        EXPECT_TRUE(m_Story->AcceptLayerA("baked_fg"));  // names compare exactly
    }
}

TEST_F(HuntStoryTest, AHuntLeavesOffThePointsOfAPredatorItsMissionDoesNotAskFor)
{
    // The roster gives the predator's place a wolf; an authored mission (not a contract) that asks
    // for bucks does not warn of it, one that asks for the wolf does.
    m_Hooks.m_Roster[1] = "DabbetBuck";
    // Entry 3 is the place of the rhino points, so the predator already stands where predators end
    // up and no entries change places. Both missions ask for a creature that is in the roster, so
    // it stays the same in both cases.
    m_Hooks.m_Roster[3] = "Wolf";
    m_Hooks.m_Predators = {"Wolf"};
    const struct
    {
        const char* asked;
        bool wolfComes;
    } kCases[] = {{"DabbetBuck", false}, {"Wolf", true}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.asked);
        LoadMissions(KillMission({c.asked}), 3);
        m_Game->RemoveAllStates();
        World* world = StartWorld();
        DabbetHunterSpawnPoint* rhino = Point(world, "Rhino01", "DabbetRhino");
        DabbetHunterSpawnPoint* buck = Point(world, "Buck01", "DabbetBuck");
        m_Story->BuildSpawnLists();
        Achievement* mission = m_Game->GetMissionManager()->GetCurrentGroup()->GetActiveAchievement(0);
        ASSERT_NE(mission, nullptr);
        // The rule under test holds for authored missions, so a generated one would make the
        // checks below meaningless.
        ASSERT_FALSE(mission->IsGenerated());
        m_Story->SetPlayMode(kPlayModeDefault);
        m_Story->ResetCamera(world);
        // The wolf is assigned in both cases. What keeps it out of the buck hunt is the point's
        // level-enter flag, not another creature.
        EXPECT_EQ(Creature(rhino), "Wolf");
        EXPECT_EQ(rhino->GetOnLevelEnterEnable(), c.wolfComes);
        EXPECT_TRUE(buck->GetOnLevelEnterEnable());
    }
}

TEST_F(HuntStoryTest, TheHuntPushesThePreHuntScreenOnceAndTheFirstTutorial)
{
    LoadMissions(KillMission({"DabbetBuck"}), 0);
    World* world = StartWorld();
    world->OnLevelEnter();
    ASSERT_EQ(m_Hooks.m_Starts.size(), 1u);
    EXPECT_FALSE(m_Hooks.m_Starts[0]);
    EXPECT_FALSE(m_Story->IsPreHuntShown());

    m_Story->Update(world);
    EXPECT_TRUE(m_Hooks.m_Made.empty());
    m_Story->Update(world);  // the second update after the reset
    ASSERT_EQ(m_Hooks.m_Made, std::vector<std::string>{"PreHunt"});
    EXPECT_NE(m_Game->FindStateByName("PreHunt"), nullptr);
    EXPECT_TRUE(m_Story->IsPreHuntShown());
    // Together with the two calls above this makes six updates. The screen must have come once
    // only, and the tutorial needs some of these later updates.
    for (int i = 0; i < 4; ++i)
        m_Story->Update(world);
    EXPECT_EQ(m_Hooks.m_Made.size(), 1u);
    // No mission of the hunting series is complete: the drag tutorial was asked for.
    EXPECT_TRUE(m_Story->IsTutorialShown());
    EXPECT_NE(m_Game->FindTutorialState(), nullptr);

    // A player with a complete series mission sees no tutorial.
    m_Game->RemoveAllStates();
    LoadMissions(KillMission({"DabbetBuck"}), 1);
    world = StartWorld();
    world->OnLevelEnter();
    // Six updates again, as many as in the first half, so a tutorial that was only late would
    // still be caught.
    for (int i = 0; i < 6; ++i)
        m_Story->Update(world);
    // The level is the same object whose flag was true above, so entering the new hunt has to
    // clear it.
    EXPECT_FALSE(m_Story->IsTutorialShown());
    EXPECT_EQ(m_Game->FindTutorialState(), nullptr);
}

TEST_F(HuntStoryTest, PickupsAndGeneratorsComeIntoPlayWhileThereAreIdleOnes)
{
    World* world = StartWorld();
    IGameObjectResourceManager* pickups = GetResourceManager(TypeId("smlt"));
    IGameObjectResourceManager* generators = GetResourceManager(TypeId("stge"));
    ASSERT_NE(pickups, nullptr);
    ASSERT_NE(generators, nullptr);
    std::vector<KestStrongRef<GameObject>> objects;
    // Gives an object to its resource manager the way a pool holds it. The flags are set before
    // the first strong reference is taken, objects keeps a reference to each until the test ends,
    // and the pause leaves the object idle, which is what the level looks for.
    const auto bind = [&](IGameObjectResourceManager* manager, GameObject* object) {
        object->m_bManaged = true;
        object->m_bHeapOwned = true;
        objects.emplace_back(object);
        EXPECT_EQ(manager->CreateObject(kStoryTag, "Object.xml", object), 1);
        object->Pause();
        return object;
    };
    // The pickups are bound first and so take the places 0 to 2 in objects. The loops below that
    // stop at 3 rely on this order.
    for (int i = 0; i < 3; ++i)
        bind(pickups, new GameObject());
    for (int i = 0; i < 8; ++i)
        bind(generators, new TestGenerator());
    // The level gathers the generators in this call, so they have to be bound before it.
    m_Story->BuildSpawnLists();
    ASSERT_EQ(m_Story->GetTargetGenerators().size(), 8u);

    // Three pickups: each call brings one more into play until all play.
    int playing = 0;
    // Twelve calls for three pickups. The checks ask only that at least one plays and that the
    // level's count equals the number really playing.
    for (int i = 0; i < 12; ++i)
        m_Story->SpawnTimerPickup(world, false);
    for (size_t i = 0; i < 3; ++i)
        playing += objects[i]->GetState() == kSceneNodePlaying ? 1 : 0;
    EXPECT_GE(playing, 1);
    EXPECT_EQ(m_Story->GetTimerPickupsShown(), playing);
    // Puts the rest into play as well, so the next call is certain to find no idle pickup and its
    // count must stand still.
    for (size_t i = 0; i < 3; ++i)
        objects[i]->Play();
    const int shown = m_Story->GetTimerPickupsShown();
    m_Story->SpawnTimerPickup(world, false);
    EXPECT_EQ(m_Story->GetTimerPickupsShown(), shown);  // all play: nothing, the next update tries again
    EXPECT_GE(m_Story->GetNextTimerPickupTime(), m_Story->GetElapsedTime() + 10.0f);

    // Generators: at most seven play at once.
    for (int i = 0; i < 10; ++i)
        m_Story->StartTargetGenerator(false);
    int generatorsPlaying = 0;
    for (GameObject* generator : m_Story->GetTargetGenerators())
        generatorsPlaying += generator->GetState() == kSceneNodePlaying ? 1 : 0;
    EXPECT_EQ(generatorsPlaying, 7);
    EXPECT_EQ(m_Story->GetTargetGeneratorsStarted(), 7);
    // Taken relative to the level's clock, so the check is on the delay: at least 1.5 and less
    // than 2.5 after the last start.
    const float next = m_Story->GetNextTargetGeneratorTime() - m_Story->GetElapsedTime();
    EXPECT_GE(next, 1.5f);
    EXPECT_LT(next, 2.5f);
    // Stopped while objects still refers to them. The vector goes at the end of the test body,
    // before the tear-down removes the World.
    for (KestStrongRef<GameObject>& object : objects)
        object->Stop();
}

TEST_F(HuntStoryTest, TheTimeOutOffersOneExtensionThenCompletes)
{
    LoadMissions(KillMission({"DabbetBuck"}), 3);
    World* world = StartWorld();
    world->OnLevelEnter();
    m_Story->OnTimeUp(world);
    EXPECT_TRUE(m_Story->IsTimeExtensionOffered());
    EXPECT_NE(m_Game->FindExtendLevelTimeState(), nullptr);
    EXPECT_FALSE(m_Story->IsEnded());
    // The second time-out of the same hunt is final, even though nobody has answered the offer.
    m_Story->OnTimeUp(world);
    EXPECT_TRUE(m_Story->IsEnded());
    EXPECT_EQ(world->GetPhase(), World::kPhaseEnded);

    // A doe kill after the time-out changes nothing: one ending, one pair of events.
    const size_t events = GetPlatformAnalytics().GetEvents().size();
    static const TypeId sender('t', 'e', 's', 't');
    // The message is reported as handled although the hunt is over; that it was ignored shows in
    // the flag and in the unchanged number of events.
    EXPECT_EQ(m_Story->HandleMessage(&sender, &kKilledADoe.id), 1);
    EXPECT_FALSE(m_Story->HasKilledADoe());
    EXPECT_FALSE(m_Story->EndHuntOnce(world));
    EXPECT_EQ(GetPlatformAnalytics().GetEvents().size(), events);
}

TEST_F(HuntStoryTest, ADoeKillUndoesTheHuntsProgressAndEndsTheHuntOnceWithItsEvents)
{
    LoadMissions(KillMission({"DabbetBuck"}), 3);
    MissionManager* missions = m_Game->GetMissionManager();
    World* world = StartWorld();
    // Has to come before the two kills below. Entered after them, the hunt would take the lowered
    // count as its starting point and the doe kill would have nothing to undo.
    world->OnLevelEnter();  // takes the missions' snapshot
    Achievement* mission = missions->GetCurrentGroup()->GetActiveAchievement(0);
    ASSERT_NE(mission, nullptr);
    // The pointer is read again after the doe kill, so the progress has to be restored in this
    // same condition and not in a new one.
    Condition* condition = mission->GetConditions().begin()->second.Get();
    const int32_t before = condition->GetRemainingCount();
    // Two bucks of the three shot in this hunt.
    condition->Decrement();
    condition->Decrement();
    ASSERT_LT(condition->GetRemainingCount(), before);

    static const TypeId sender('t', 'e', 's', 't');
    {
        KestTestLog log;
        EXPECT_EQ(m_Story->HandleMessage(&sender, &kKilledADoe.id), 1);
        EXPECT_TRUE(log.Contains("Failed : " + std::string(mission->GetMissionName()) + " : Killed a Doe"));
    }
    EXPECT_TRUE(m_Story->HasKilledADoe());
    EXPECT_EQ(condition->GetRemainingCount(), before);
    EXPECT_TRUE(m_Story->IsEnded());
    EXPECT_EQ(world->GetPhase(), World::kPhaseEnded);

    // First completion: the numbered first-time event, the level's event, then the base's.
    std::vector<AnalyticsEvent> events = GetPlatformAnalytics().GetEvents();
    std::vector<std::string> names;
    for (const AnalyticsEvent& event : events)
    {
        // The hunt may report other events as well, so only the completion events are kept. Their
        // order is part of the check.
        if (event.name.find("Complete") != std::string::npos)
            names.push_back(event.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"LevelCompleteFirstTime 0.0", "Level 0.0 Complete",
                                                "LevelCompleteFirstTime"}));
    for (const AnalyticsEvent& event : events)
    {
        if (event.name != "Level 0.0 Complete")
            continue;
        // Stops the test before the entries are read by index. The parameters are compared by
        // position, so their order counts as well as their names.
        ASSERT_EQ(event.parameters.size(), 4u);
        EXPECT_EQ(event.parameters[0].first, "PlayTime");
        EXPECT_EQ(event.parameters[1].first, "LevelPlayTime");
        EXPECT_EQ(event.parameters[2].first, "CoinTotal");
        EXPECT_EQ(event.parameters[3].first, "PremiumCurrencyTotal");
        EXPECT_EQ(event.parameters[0].second, m_Game->GetTotalPlayTimeRangeLabel());
        EXPECT_EQ(event.parameters[2].second, m_Game->GetActiveInventory()->GetCoinBalanceLabel());
        EXPECT_EQ(event.parameters[3].second, m_Game->GetActiveInventory()->GetPremiumCurrencyBalanceLabel());
    }

    // A predator after the doe, the tutorial's end after either: ignored.
    const size_t count = GetPlatformAnalytics().GetEvents().size();
    EXPECT_EQ(m_Story->HandleMessage(&sender, &kKilledByAPredator.id), 1);
    EXPECT_FALSE(m_Story->WasKilledByAPredator());
    EXPECT_FALSE(m_Story->EndHuntOnce(world));
    EXPECT_EQ(GetPlatformAnalytics().GetEvents().size(), count);

    // The next hunt completes again, now without the first-time event.
    world->SetPhase(World::kPhasePlaying);
    world->OnLevelEnter();
    // Emptied after entering, so that only the completion's own events remain. That is why the
    // list below needs no filter.
    GetPlatformAnalytics().Reset();
    EXPECT_TRUE(m_Story->EndHuntOnce(world));
    names.clear();
    for (const AnalyticsEvent& event : GetPlatformAnalytics().GetEvents())
        names.push_back(event.name);
    EXPECT_EQ(names, std::vector<std::string>{"Level 0.0 Complete"});
}

TEST_F(HuntStoryTest, TheEndOfTheHuntCoversTheScreenOnceAndOpensTheRightScreen)
{
    World* world = StartWorld();
    world->OnLevelEnter();
    KestCamera* hudCamera = m_Game->GetCamera(1);

    // Time-out: the mask once, the World waiting; the post-hunt state when covered.
    EXPECT_TRUE(m_Story->EndHuntOnce(world));
    m_Story->UpdateEnded(world, hudCamera);
    EXPECT_EQ(world->GetPhase(), World::kPhaseWaiting);
    GameState* mask = m_Game->FindMaskScreenState();
    ASSERT_NE(mask, nullptr);
    // The phase is put back to ended by hand, so it can no longer hold off a second mask. The
    // level itself has to remember that it has already covered the screen.
    world->SetPhase(World::kPhaseEnded);
    m_Story->UpdateEnded(world, hudCamera);
    EXPECT_EQ(world->GetPhase(), World::kPhaseEnded);  // no second mask
    char sprite[MaskScreenParams::kSpriteNameCapacity];
    m_Story->GetEndMaskSprite(sprite, sizeof(sprite));
    EXPECT_STREQ(sprite, "UI/ScreenMask/Player1.ini");  // no player: the default mask

    // Filled in by hand and passed straight to EndHuntLevel, so the test need not run the mask
    // until the screen is covered. With neither kill flag set the hunt counts as an ordinary
    // ending.
    HuntEndRecord record;
    record.world = world;
    record.level = m_Story;
    record.results = hudCamera;
    DabbetHunterStory::EndHuntLevel(&record);
    const DabbetHunterPostHuntState* results = NodeCast<DabbetHunterPostHuntState>(m_Game->FindLevelWinState());
    ASSERT_NE(results, nullptr);
    // The camera handed over in the record has to reach the post-hunt screen unchanged.
    EXPECT_EQ(results->GetCamera(), hudCamera);
    EXPECT_EQ(CountLevelWinStates(*m_Game), 1);
    EXPECT_TRUE(m_Hooks.m_Made.empty());

    // A doe kill opens the doe pop-up; a predator's, the predator pop-up with its kind.
    record.killedADoe = true;
    DabbetHunterStory::EndHuntLevel(&record);
    // Cleared before the predator's flag is set, so that each call has one cause only and the
    // order of the pop-ups is certain.
    record.killedADoe = false;
    record.killedByAPredator = true;
    record.predatorType = TypeName("DabbetBear");
    DabbetHunterStory::EndHuntLevel(&record);
    EXPECT_EQ(m_Hooks.m_Made, (std::vector<std::string>{"KilledADoe", "KilledByAPredator"}));
    EXPECT_EQ(m_Hooks.m_Predator.id, TypeName("DabbetBear").id);
    EXPECT_NE(m_Game->FindStateByName("KilledADoe"), nullptr);
    EXPECT_EQ(CountLevelWinStates(*m_Game), 1);

    // The last level of a theme with an outro pushes nothing after its mask.
    EXPECT_FALSE(m_Story->HasThemeOutro());
    // The folder counts themes from 1, while the mission group "Theme 0" and the event "Level 0.0
    // Complete" count from 0. Meadow, the first list, is therefore Theme1 here.
    Write("CutScenes/Theme1/Outro.xml", "<CutScene/>");
    EXPECT_FALSE(m_Story->HasThemeOutro());  // H1 is not the last of its set
    SelectLevel("Meadow", "H2");
    EXPECT_TRUE(m_Story->HasThemeOutro());
}

TEST_F(HuntStoryTest, TheOpeningRevealTakesItsDurationAndMaskSprite)
{
    StartWorld();
    // The strong reference keeps the transition alive; reveal is only a cast of the same pointer
    // and is good as long as fade is.
    KestStrongRef<TransitionNode> fade = m_Story->GetFadeNode();
    const MaskScreenInOutNode* reveal = NodeCast<MaskScreenInOutNode>(fade.Get());
    ASSERT_NE(reveal, nullptr);
    EXPECT_FLOAT_EQ(reveal->GetDuration(), 0.75f);
    EXPECT_STREQ(reveal->GetSpriteName().CStr(), "UI/ScreenMask/Player1.ini");
    EXPECT_EQ(reveal->GetTransition(), 1);
}

TEST_F(HuntStoryTest, TheSaveCarriesAnEmptyCollectablesElement)
{
    TiXmlElement element("Level");
    m_Story->SetCompleted(true);
    ASSERT_EQ(m_Story->WriteSave(&element), 1);
    const TiXmlElement* collectables = element.FirstChildElement("Collectables");
    ASSERT_NE(collectables, nullptr);
    EXPECT_EQ(collectables->FirstChild(), nullptr);
    EXPECT_EQ(collectables->FirstAttribute(), nullptr);

    // Set back to false so that the completed state seen below can only have come from the saved
    // element.
    m_Story->SetCompleted(false);
    ASSERT_EQ(m_Story->ReadSave(&element), 1);
    EXPECT_TRUE(m_Story->IsCompleted());
    EXPECT_TRUE(m_Story->GetCollectableSaveInfo().m_bCompleted);
    EXPECT_EQ(m_Story->GetCollectableSaveInfo().m_pLevel, m_Story);
    // Without an element both directions answer 0 instead of 1.
    EXPECT_EQ(m_Story->WriteSave(nullptr), 0);
    EXPECT_EQ(m_Story->ReadSave(nullptr), 0);
}

TEST_F(HuntStoryTest, TheEndMaskIsThePlayersOwnWhenItsFileExistsAndItsNameFits)
{
    World* world = StartWorld();
    // Makes a player character of the given name. Its folder is named after the name's length, P6
    // for "Hunter" and P500 for the long one, because the long name holds slashes. The files are
    // written before the definition loads them, and the earlier characters are removed so that
    // only one is the player.
    const auto player = [&](const std::string& name) {
        const std::string dir = "Character/P" + std::to_string(name.size()) + "/";
        Write(dir + "Definition.xml", "<Definition><Params /></Definition>");
        Write(dir + "Behaviours.xml", "<Behaviours><BehaviourBase Name=\"Idle\"><Behaviour "
                                      "ClassName=\"behaviourRunningWorldIdle\" SceneGraphPath=\"Behaviours/None.xml\"/>"
                                      "</BehaviourBase></Behaviours>");
        CharacterDefinition* definition =
            m_Game->GetCharacterResourceManager().AddDefinition(name.c_str(), dir.c_str(), name.c_str());
        ASSERT_NE(definition, nullptr);
        definition->LoadResources();
        world->GetCharacterMgr().RemoveAllCharacters();
        // The active inventory names the player character.
        m_Game->GetActiveInventory()->SetPlayerName("Player");
        ASSERT_NE(world->GetCharacterMgr().CreateCharacter(TypeName(name.c_str()), TypeName("Player"), 0.0f, 0.0f, 0.0f,
                                                           true, 1, 0, 0, nullptr),
                  nullptr);
    };
    char sprite[MaskScreenParams::kSpriteNameCapacity];

    player("Hunter");
    // Without a player the default mask would be chosen anyway, and the next check would pass for
    // the wrong reason.
    ASSERT_NE(m_Game->GetPlayerCharacter(), nullptr);
    m_Story->GetEndMaskSprite(sprite, sizeof(sprite));
    EXPECT_STREQ(sprite, "UI/ScreenMask/Player1.ini");  // no file of its own
    Write("UI/ScreenMask/Hunter.ini", "[Sprite]");
    m_Story->GetEndMaskSprite(sprite, sizeof(sprite));
    EXPECT_STREQ(sprite, "UI/ScreenMask/Hunter.ini");

    // A name whose mask file name does not fit in 511 characters takes the default mask,
    // never the file its cut-off name happens to name.
    std::string longName;
    // Four parts of 99 letters and a slash make 400 characters, and the 100 below bring the name
    // to 500. With "UI/ScreenMask/" (14) and ".ini" (4) the path is 518 long. The slashes keep
    // each single file or folder name short.
    for (int i = 0; i < 4; ++i)
        longName += std::string(99, 'D') + "/";
    longName += std::string(100, 'X');
    // Cut at 511, the path ends after 97 of the 100 X and has lost its ".ini". A file of that name
    // is written, so a lookup with a shortened path would find it and give the wrong mask.
    const std::string cutOff = ("UI/ScreenMask/" + longName + ".ini").substr(0, 511);
    Write(cutOff, "[Sprite]");
    player(longName);
    m_Story->GetEndMaskSprite(sprite, sizeof(sprite));
    EXPECT_STREQ(sprite, "UI/ScreenMask/Player1.ini");
    world->GetCharacterMgr().RemoveAllCharacters();
}

TEST_F(HuntStoryTest, TheWorldBoundsBoxBoundsTheLevelAndItsDepthBand)
{
    World* world = StartWorld();
    float top = 0.0f;
    float bottom = 0.0f;
    float left = 0.0f;
    float right = 0.0f;
    m_Story->GetWorldBounds(&top, &bottom, &left, &right);
    EXPECT_FLOAT_EQ(right - left, 0.0f);  // no map, no box: the empty tile bounds

    AttributeMap map;
    SetAttribute(&map, KestStringRef("DefinitionPath"), "Object.xml");
    SetAttribute(&map, KestStringRef("Name"), "WorldBounds");
    AttributeReader reader(&map);
    // The box is placed by its centre. With 1000 x 320 around (500, 160) it reaches from 0 to 1000
    // across and from 0 to 320 in height, the four bounds checked below.
    GameObject* box = world->GetGameObjectSystem().CreateGameObject(TypeId("cbox"), m_Story, 500.0f, 160.0f, 1000,
                                                                    320, &reader, true, true);
    ASSERT_NE(box, nullptr);
    box->SetPosition(500.0f, 160.0f);
    m_Story->GetWorldBounds(&top, &bottom, &left, &right);
    EXPECT_FLOAT_EQ(top, 320.0f);
    EXPECT_FLOAT_EQ(bottom, 0.0f);
    EXPECT_FLOAT_EQ(left, 0.0f);
    EXPECT_FLOAT_EQ(right, 1000.0f);

    // The game's depth scale reads the box: far (0.2) at the band's top, near (1.0) at its bottom.
    GameObjectServices* services = GetGameObjectServices();
    ASSERT_EQ(services->GetCurrentLevel(), m_Story);
    float scale = 0.0f;
    ASSERT_EQ(services->GetScaleForWorldPosY(m_Story, 0.0f, 0.0f, 320.0f, &scale), 1);
    EXPECT_FLOAT_EQ(scale, 0.2f);
    ASSERT_EQ(services->GetScaleForWorldPosY(m_Story, 0.0f, 0.0f, 0.0f, &scale), 1);
    EXPECT_FLOAT_EQ(scale, 1.0f);
    ASSERT_EQ(services->GetLevelWorldBounds(m_Story, &left, &right), 1);
    EXPECT_FLOAT_EQ(right, 1000.0f);
}

TEST_F(HuntStoryTest, TheAssignedCreatureIsLoadedAndSpawnedWhenTheHuntIsEntered)
{
    // The roster's rhino entry is a wolf; only the catalogue knows it, nothing has loaded it.
    const std::string dir = "Character/Wolf/";
    Write(dir + "Definition.xml", "<Definition><Params /></Definition>");
    Write(dir + "Behaviours.xml", "<Behaviours><BehaviourBase Name=\"Idle\"><Behaviour "
                                  "ClassName=\"behaviourRunningWorldIdle\" SceneGraphPath=\"Behaviours/None.xml\"/>"
                                  "</BehaviourBase></Behaviours>");
    // The definition is only added to the catalogue; unlike the mask test, this one does not load
    // its resources itself. That has to happen when the hunt is entered.
    ASSERT_NE(m_Game->GetCharacterResourceManager().AddDefinition("Wolf", dir.c_str(), "Wolf"), nullptr);
    m_Hooks.m_Roster[3] = "Wolf";
    m_Hooks.m_Predators = {"Wolf"};

    World* world = StartWorld();
    // Both points get the same settings, so only the flock's name decides that it stays out. No
    // update is run in this test; IgnoreDelayOnFirstSpawn is set so that the one character can
    // come while the level is being entered.
    const Properties spawnNow = {{"NumCharactersInPool", "1"}, {"SpawnMax", "1"},          {"MaxActiveInLevel", "-1"},
                                 {"MaxOfTypeActiveInLevel", "-1"}, {"IgnoreDelayOnFirstSpawn", "true"}};
    DabbetHunterSpawnPoint* rhino = Point(world, "Rhino01", "DabbetRhino", false, spawnNow);
    DabbetHunterSpawnPoint* flock = Point(world, "SeitanFlockEast1", "SeitanBird", false, spawnNow);
    ASSERT_NE(rhino, nullptr);
    m_Story->BuildSpawnLists();
    world->OnLevelEnter();

    EXPECT_EQ(Creature(rhino), "Wolf");
    EXPECT_TRUE(rhino->m_bRestrictEnvironmentMovement);
    EXPECT_EQ(rhino->GetState(), kSceneNodePlaying);
    EXPECT_EQ(rhino->GetTrackedCount(), 1);
    EXPECT_NE(world->GetCharacterMgr().FindCharacter(rhino->GetCharacterUniqueIdentifier(), false), nullptr);
    // The flock is not the default hunt's: it stays paused and makes nothing.
    EXPECT_NE(flock->GetState(), kSceneNodePlaying);
    EXPECT_EQ(flock->GetTrackedCount(), 0);
    world->GetCharacterMgr().RemoveAllCharacters();
}

TEST_F(HuntStoryTest, AHuntsPauseIsTheHuntsPauseMenu)
{
    World* world = StartWorld();
    // Looks first whether the menu's class is registered, so a failure here is told apart from a
    // fault in the pushing itself.
    ASSERT_NE(nullptr, NodeTypeRegistry<PauseMenuState>::Instance().Find(TypeName("DabbetHunterPauseMenuState").id));
    EXPECT_TRUE(m_Story->PushPauseState(world));
    // The cast matters: the game finds any pause menu, and only the cast shows that it is the
    // hunt's own.
    EXPECT_NE(nullptr, NodeCast<DabbetHunterPauseMenuState>(m_Game->FindPauseMenuState()));
}

TEST_F(HuntStoryTest, APredatorReachingTheHunterEndsTheHuntAsKilledByAPredator)
{
    World* world = StartWorld();
    world->OnLevelEnter();
    // The predator is given a plain pointer to this definition, so the definition has to live
    // longer. It is declared first and the predator is released by hand at the end.
    std::unique_ptr<CharacterDefinition> bear(new CharacterDefinition());
    bear->Load("DabbetBear", "DabbetBear", "Missing/");  // no files: only the name is taken
    bear->AddBehaviour(TypeName("JumpAtPlayer").id, "DabbetJumpAtPlayer", "Behaviours/None.xml", "", "", "", 0, 0.0f,
                       0.0f);
    // The hunt's world and screen cameras share one 480 x 320 view; the predator stands low in
    // it, where the leap reaches the hunter.
    KestCamera* camera = GetGameObjectServices()->GetWorldCamera();
    ASSERT_NE(camera, nullptr);
    camera->SetOrthographic(0.0f, 480.0f, 0.0f, 320.0f);
    ASSERT_NE(m_Game->GetCamera(1), nullptr);
    m_Game->GetCamera(1)->SetOrthographic(0.0f, 480.0f, 0.0f, 320.0f);
    CameraBounds view;
    ASSERT_TRUE(camera->GetOrthographic(view));
    // The middle of the view and a tenth of its height from the bottom: (240, 32) for 480 x 320.
    // Both cameras show the same view, so the height on the screen is also 0.1 of it, well under
    // the 0.22 asserted below.
    const Vector2 at(0.5f * (view.left + view.right), view.bottom + 0.1f * (view.top - view.bottom));
    const Vector2 screen = GetGameObjectServices()->WorldToScreen(at);
    ASSERT_LE((screen.y - view.bottom) / (view.top - view.bottom), 0.22f)
        << view.left << " " << view.right << " " << view.bottom << " " << view.top << " " << screen.x << " " << screen.y;

    KestStrongRef<DabbetHunterGameCharacter> predator(new DabbetHunterGameCharacter());
    predator->m_bManaged = predator->m_bHeapOwned = true;
    ASSERT_TRUE(predator->Init("DabbetBear", at, 0.0f, 1, bear.get(), false, nullptr));
    const float xy[2] = {at.x, at.y};
    predator->SetPosition2D(xy);
    KestTimer timer;
    predator->BindTimer(&timer);
    predator->SetDirection(2);
    predator->SwitchBehaviourNow(TypeName("JumpAtPlayer"));
    ASSERT_NE(predator->GetCurrentBehaviour(), nullptr);
    // Starting the leap is enough to slow the World and ask for the camera; no update has run yet.
    // The time scale has to be back at 1 once the hunter is killed.
    EXPECT_FLOAT_EQ(world->GetTargetTimeScale(), 0.2f);
    EXPECT_TRUE(m_Story->GetCameraFocusState().focusRequested);

    // One long step carries the leap to its end, so a single behaviour update delivers the kill.
    timer.Update(1.0f);
    predator->UpdateBehaviour(world);
    EXPECT_TRUE(m_Story->WasKilledByAPredator());
    EXPECT_EQ(m_Story->GetPredatorType().id, TypeName("DabbetBear").id);
    EXPECT_TRUE(m_Story->IsEnded());
    EXPECT_FLOAT_EQ(world->GetCurrentTimeScale(), 1.0f);
    // The timer was declared after the predator and would be destroyed before it. It is unbound
    // first, so the predator never holds a pointer to a dead timer.
    predator->BindTimer(nullptr);
    predator.Reset();
}
