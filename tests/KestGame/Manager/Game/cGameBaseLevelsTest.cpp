// The game object with its level catalogue, game flow and screens: Init reads the catalogue,
// the start of play reads the flow, level starts go through one loading screen, a won level
// leads to the next level or the game-complete screen, the splash screens follow each other,
// and the end of each kind of state leads where it should.

#include "KestGame/Manager/Game/cGameBase.h"

#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestGame/GameStates/SplashScreen.h"
#include "KestGame/Manager/Game/GameScreenRegistry.h"
#include "KestGame/Manager/Game/SaveTestGame.h"
#include "Platform/PlatformAnalytics.h"
#include "Platform/PlatformOnline.h"
#include "Support/KestEngineFixture.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
const TypeId kLevelsStory = LevelSetTypeId("Story");

// J1 goes on to D1 (unlocking it); J2 goes on to D1 without unlocking it; before D1 the
// Runner level JR1 is played.
const char kLevelsFlowXml[] = R"(<?xml version="1.0" ?>
<GameFlowEntries>
  <EntryLevel LevelListDirName="Jungle" LevelSetType="Story" LevelName="J1" />
  <FlowEntry LevelListDirName="Jungle" LevelSetType="Story" LevelName="J1">
    <OnPreLevelStart />
    <OnLevelExit><GoToLevel LevelListDirName="Desert" LevelSetType="Story" LevelName="D1" /></OnLevelExit>
    <UnLockList><UnLockLevel LevelListDirName="Desert" LevelSetType="Story" LevelName="D1" /></UnLockList>
  </FlowEntry>
  <FlowEntry LevelListDirName="Jungle" LevelSetType="Story" LevelName="J2">
    <OnPreLevelStart />
    <OnLevelExit><GoToLevel LevelListDirName="Desert" LevelSetType="Story" LevelName="D1" /></OnLevelExit>
  </FlowEntry>
  <FlowEntry LevelListDirName="Desert" LevelSetType="Story" LevelName="D1">
    <OnPreLevelStart><GoToLevel LevelListDirName="Jungle" LevelSetType="Runner" LevelName="JR1" /></OnPreLevelStart>
  </FlowEntry>
</GameFlowEntries>
)";

GameState* CreateIncentive(const char* tag, const char* argument)
{
    (void)tag;
    return new PlainScreenState("WeaponIncentiveState", argument);
}

GameState* CreateFrontEnd(const char* tag, const char* argument)
{
    (void)tag;
    return new PlainScreenState("FrontEndStateBase", argument);
}

GameState* CreateGameComplete(const char* tag, const char* argument)
{
    (void)tag;
    return new PlainScreenState("GameComplete", argument);
}

/// A World that has set up a given level.
class LoadedWorld : public World
{
public:
    explicit LoadedWorld(Level* level)
    {
        m_LoadedLevel = level;
        m_bHasLoadedLevel = true;
    }
};

void RegisterScreensOnce()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    RegisterPlainGameScreens();
    // The game's own front end and game-complete screens are the plain ones here.
    ReplaceGameScreen(GameScreenTypeId("DabbetHunterFrontEndState"), &CreateFrontEnd);
    ReplaceGameScreen(GameScreenTypeId("DabbetHunterGameCompleteState"), &CreateGameComplete);
    ReplaceGameScreen(GameScreenTypeId("WeaponIncentiveState"), &CreateIncentive);
}

/// A World whose levels can be created (the level classes' creation succeeds).
class CreatingWorld : public World
{
protected:
    bool OnLevelCreate(Level* level) override { return level != nullptr; }
};

/// A World that tells its last phase (it may be deleted once it leaves).
class PhaseWorld : public World
{
public:
    explicit PhaseWorld(int* phase) : m_SeenPhase(phase) {}
    ~PhaseWorld() override { *m_SeenPhase = m_Phase; }
    int Update() override
    {
        *m_SeenPhase = m_Phase;
        return World::Update();
    }

private:
    int* m_SeenPhase;
};

class FlowGame : public SaveTestGame
{
public:
    using cGameBase::OnStateFinished;
    std::string m_Incentive;
    int m_PageAfterLevel = 11;

protected:
    World* CreateWorldState() override { return new CreatingWorld(); }
    const char* GetLevelWinIncentiveName(GameState*) override { return m_Incentive.c_str(); }
    int GetFrontEndPageAfterLevel() override { return m_PageAfterLevel; }
};

class LevelFlowTest : public KestEngineFixture<KestTestGraphics>
{
protected:
    void AfterSetUp() override
    {
        if (!AreEngineTypesRegistered())
            RegisterEngineTypes();
        RegisterTestLevelClass();
        RegisterScreensOnce();
        GetPlatformOnline().Reset();
        GetPlatformAnalytics().Reset();
        Write("Levels/Levels.xml", SaveTestCatalogueXml());
        Write("Levels/GameFlow.xml", kLevelsFlowXml);
        m_Game.reset(new FlowGame());
    }
    void BeforeTearDown() override { m_Game.reset(); }

    /// The catalogue and flow as after the start of play's first loading.
    void LoadTables()
    {
        ASSERT_TRUE(m_Game->GetLevelMgr().Load("Levels//Levels.xml"));
        m_Game->GetGameFlow().Load("Levels//GameFlow.xml", &m_Game->GetLevelMgr());
        m_Game->GetLevelMgr().SetGameFlow(&m_Game->GetGameFlow());
    }
    Level* Story(const char* list, const char* name) { return m_Game->GetLevelMgr().FindLevel(list, kLevelsStory, name); }

    std::vector<std::string> StateNames()
    {
        std::vector<std::string> names;
        for (GameState* state : m_Game->GetStates())
            names.push_back(state->GetName());
        return names;
    }
    /// The destinations of the loading screens on the stack, bottom first.
    std::vector<int> LoadingDestinations()
    {
        std::vector<int> destinations;
        for (GameState* state : m_Game->GetStates())
            if (std::string(state->GetName()) == "LoadingScreen")
                destinations.push_back(static_cast<LoadingScreen*>(state)->GetDestination());
        return destinations;
    }

    std::unique_ptr<FlowGame> m_Game;
};

TEST_F(LevelFlowTest, InitReadsTheCatalogueAndStartsTheDirectStartLevel)
{
    DirectStartRecord& record = const_cast<DirectStartRecord&>(m_Game->m_Settings.GetDirectStart());
    std::snprintf(record.levelListName, sizeof(record.levelListName), "%s", "Desert");
    record.levelSetType = kLevelsStory;
    record.levelName = KestStringRef("D1");
    m_Game->m_Settings.m_bTutorialsEnabled = false;

    ASSERT_EQ(1, m_Game->Init(1));
    ASSERT_EQ(2u, m_Game->GetLevelMgr().GetLevelLists().size());
    EXPECT_EQ(Story("Desert", "D1"), m_Game->GetLevelMgr().GetCurrentLevel());
    EXPECT_EQ((std::vector<int>{kLoadToPlay}), LoadingDestinations());
    EXPECT_EQ(0, m_Game->GetStartOption());
    EXPECT_TRUE(m_Game->IsLevelStartUnderWay());

    // The loading screen runs the start of play: the flow is read once and the first start
    // unlocks the flow's entry level; the World sets the level up with its game objects and
    // the level manager remembers it as the World's level.
    m_Game->Update();
    EXPECT_EQ(3u, m_Game->GetGameFlow().GetEntries().size());
    EXPECT_EQ(Story("Jungle", "J1"), m_Game->GetGameFlow().GetEntryLevel());
    EXPECT_TRUE(Story("Jungle", "J1")->IsUnlocked());
    EXPECT_FALSE(m_Game->IsLevelStartUnderWay());
    World* world = m_Game->FindWorldState();
    ASSERT_NE(nullptr, world);
    EXPECT_EQ(Story("Desert", "D1"), world->GetLoadedLevel());
    EXPECT_EQ(Story("Desert", "D1"), m_Game->GetLevelMgr().GetLastLevel());
    // The World's own three sections; the test World's level creation adds none.
    EXPECT_EQ(3u, world->GetProfileList().size());
    EXPECT_TRUE(KestFileExists(m_Dir / "SaveSlot0.xml"));  // the start of play ends with a save

    // A World whose level cannot be created ends the level start all the same.
    m_Game->SetLevelStartUnderWay(true);
    m_Game->GetLevelMgr().SetCurrentLevel(Story("Jungle", "J2"));
    m_Game->RemoveAllStates();
    m_Game->PushState(new World(), kPlaceBottom);
    EXPECT_EQ(0, m_Game->StartPlay(nullptr));
    EXPECT_FALSE(m_Game->IsLevelStartUnderWay());
}

TEST_F(LevelFlowTest, AStartRequestWhileAStartIsUnderWayOnlyStoresTheOption)
{
    LoadTables();
    m_Game->GetLevelMgr().SetCurrentLevel(Story("Jungle", "J1"));
    EXPECT_EQ(1, m_Game->RequestStartLevel(1));
    EXPECT_EQ(1, m_Game->RequestStartLevel(0));
    EXPECT_EQ((std::vector<int>{kLoadToPlay}), LoadingDestinations());
    EXPECT_EQ(0, m_Game->GetStartOption());
}

TEST_F(LevelFlowTest, ThePreLevelFlowPlaysItsLevelFirstUnlessTutorialsAreOffOrTheLevelIsLoaded)
{
    LoadTables();
    struct Case
    {
        bool tutorials;
        bool worldHasTheLevel;
        const char* expectedLevel;
    } cases[] = {
        {true, false, "JR1"},
        {false, false, "D1"},
        {true, true, "D1"},
    };
    for (const Case& c : cases)
    {
        m_Game->RemoveAllStates();
        m_Game->SetLevelStartUnderWay(false);
        m_Game->m_Settings.m_bTutorialsEnabled = c.tutorials;
        Level* d1 = Story("Desert", "D1");
        m_Game->GetLevelMgr().SetCurrentLevel(d1);
        if (c.worldHasTheLevel)
            m_Game->PushState(new LoadedWorld(d1), kPlaceBottom);
        m_Game->RequestStartLevel(0);
        EXPECT_STREQ(c.expectedLevel, m_Game->GetLevelMgr().GetCurrentLevel()->GetLevelName())
            << c.tutorials << c.worldHasTheLevel;
        EXPECT_EQ((std::vector<int>{kLoadToPlay}), LoadingDestinations());
        EXPECT_TRUE(m_Game->IsLevelStartUnderWay());
    }
}

TEST_F(LevelFlowTest, AWonLevelLeadsToTheNextLevelOrToTheGameComplete)
{
    LoadTables();
    struct Case
    {
        const char* list;
        const char* level;
        const char* expectedLevel;  // null: the game-complete screen
    } cases[] = {
        {"Jungle", "J1", "D1"},  // the flow's level, unlocked by the flow
        {"Jungle", "J2", nullptr},  // the flow's level is locked and in another list
        {"Desert", "D1", nullptr},  // the last level of the last list
    };
    m_Game->m_Settings.m_bTutorialsEnabled = false;
    int phase = -1;  // outlives every World of the loop
    for (const Case& c : cases)
    {
        m_Game->RemoveAllStates();
        m_Game->SetLevelStartUnderWay(false);
        Story("Desert", "D1")->SetUnlocked(false);
        m_Game->GetLevelMgr().SetCurrentLevel(Story(c.list, c.level));
        m_Game->PushState(new PhaseWorld(&phase), kPlaceBottom);
        PlainScreenState* win = new PlainScreenState("LevelWin", nullptr);
        m_Game->PushState(win, kPlaceTop);
        win->Finish(3);
        m_Game->UpdateStates();
        if (c.expectedLevel)
        {
            EXPECT_STREQ(c.expectedLevel, m_Game->GetLevelMgr().GetCurrentLevel()->GetLevelName()) << c.level;
            EXPECT_EQ((std::vector<int>{kLoadToPlay}), LoadingDestinations()) << c.level;
        }
        else
        {
            EXPECT_EQ((std::vector<int>{kLoadToGameComplete}), LoadingDestinations()) << c.level;
            // The World leaves for the game-complete screen (and may be gone already).
            World* world = m_Game->FindWorldState();
            EXPECT_EQ(World::kPhaseLeaveToGameComplete, world ? world->GetPhase() : phase) << c.level;
        }
    }
    m_Game->RemoveAllStates();  // while phase lives
}

TEST_F(LevelFlowTest, ThreeSplashScreensPlayInOrderThenTheFrontEnd)
{
    Write("Splash/SplashScreens.xml",
          "<Splash><SplashScreenList><Definition Dir=\"Splash//One\"/><!-- a comment -->"
          "<Definition Dir=\"Splash//Two\"/><Definition Dir=\"Splash//Three\"/></SplashScreenList></Splash>");
    // Each splash shows for two frames; its skip time tells which one shows.
    const struct
    {
        const char* dir;
        float skipTime;
    } splashes[] = {{"Splash/One", 1.0f}, {"Splash/Two", 2.0f}, {"Splash/Three", 3.0f}};
    for (const auto& splash : splashes)
        Write(std::string(splash.dir) + "Definition.xml",
              "<Definition><BaseParams SkipTime=\"" + std::to_string(splash.skipTime) +
                  "\" FadeInTime=\"0\" DisplayTime=\"0.05\" FadeOutTime=\"0\"/></Definition>");
    ASSERT_EQ(1, m_Game->Init(1));
    m_Engine->m_TickAdvance = 1.0 / 32.0;
    for (const auto& expected : splashes)
    {
        ASSERT_EQ((std::vector<std::string>{"SplashScreen"}), StateNames()) << expected.dir;
        SplashScreen* splash = static_cast<SplashScreen*>(m_Game->GetTopState());
        EXPECT_EQ(expected.skipTime, splash->GetSkipTime()) << expected.dir;
        for (int frame = 0; frame < 4 && m_Game->GetTopState() == splash; ++frame)
        {
            m_Engine->Tick();
            m_Game->UpdateStates();
        }
    }
    EXPECT_EQ((std::vector<int>{kLoadToFrontEnd}), LoadingDestinations());
    EXPECT_EQ(1, m_Game->GetFrontEndPageToOpen());

    // The start of play for the front end puts the game's front end below the loading
    // screen, which then leaves.
    m_Game->Update();
    m_Game->Update();
    EXPECT_EQ((std::vector<std::string>{"FrontEndStateBase"}), StateNames());
}

TEST_F(LevelFlowTest, ASplashWithoutItsDefinitionEndsTheSplashesForTheFrontEnd)
{
    Write("Splash/SplashScreens.xml",
          "<Splash><SplashScreenList><Definition Dir=\"Splash//Gone\"/></SplashScreenList></Splash>");
    KestTestLog log;
    ASSERT_EQ(1, m_Game->Init(1));
    EXPECT_TRUE(log.Contains("Not enough memory to add SplashScreen!"));
    EXPECT_EQ((std::vector<int>{kLoadToFrontEnd}), LoadingDestinations());
}

TEST_F(LevelFlowTest, AMissingSplashListLeadsToTheFrontEnd)
{
    Write("Splash/SplashScreens.xml", "<Splash><Other/></Splash>");
    KestTestLog log;
    ASSERT_EQ(1, m_Game->Init(1));
    EXPECT_TRUE(log.Contains("Could not find 'SplashScreenList' node in XML!"));
    EXPECT_EQ((std::vector<int>{kLoadToFrontEnd}), LoadingDestinations());
}

TEST_F(LevelFlowTest, TheEndOfEachKindOfStateLeadsWhereItShould)
{
    LoadTables();
    m_Game->m_Settings.m_bTutorialsEnabled = false;
    struct Case
    {
        const char* name;
        int status;
        const char* incentive;
        std::vector<std::string> expectedStates;  // after the finished state, which stays here
        int expectedPage;  // the front-end page to open afterwards (-1: unchanged)
    } cases[] = {
        {"CutScene", 0, "", {"CutScene", "LoadingScreen"}, 1},
        {"GameComplete", 0, "", {"GameComplete", "LoadingScreen"}, 1},
        {"XmlViewerState", 0, "", {"XmlViewerState", "LoadingScreen"}, 1},
        {"LevelFail", 0, "", {"LevelFail"}, -1},
        {"Other", 0, "", {"Other"}, -1},
        {"PauseMenu", 1, "", {"PauseMenu", "LoadingScreen"}, -1},
        {"PauseMenu", 4, "", {"PauseMenu", "LoadingScreen"}, 11},
        {"PauseMenu", 2, "", {"PauseMenu"}, -1},
        {"LevelWin", 1, "", {"LevelWin", "LoadingScreen"}, -1},
        {"LevelWin", 2, "", {"LevelWin", "LoadingScreen"}, 11},
        {"LevelWin", 4, "Shotgun", {"LevelWin", "WeaponIncentiveState", "Top"}, -1},
        {"LevelWin", 4, "", {"LevelWin", "LoadingScreen"}, 11},
    };
    for (const Case& c : cases)
    {
        m_Game->RemoveAllStates();
        m_Game->SetLevelStartUnderWay(false);
        m_Game->GetLevelMgr().SetCurrentLevel(Story("Jungle", "J1"));
        m_Game->SetFrontEndPageToOpen(-1);
        m_Game->m_Incentive = c.incentive;
        PlainScreenState* state = new PlainScreenState(c.name, nullptr);
        m_Game->PushState(state, kPlaceTop);
        if (c.incentive[0])
            m_Game->PushState(new PlainScreenState("Top", nullptr), kPlaceTop);
        state->Finish(c.status);
        const std::string what = std::string(c.name) + " " + std::to_string(c.status);
        EXPECT_EQ(1, m_Game->OnStateFinished(state)) << what;
        EXPECT_EQ(c.expectedStates, StateNames()) << what;
        EXPECT_EQ(c.expectedPage, m_Game->GetFrontEndPageToOpen()) << what;
        if (c.incentive[0])
        {
            PlainScreenState* incentive = static_cast<PlainScreenState*>(m_Game->FindStateByName("WeaponIncentiveState"));
            ASSERT_NE(nullptr, incentive);
            EXPECT_STREQ(c.incentive, incentive->GetArgument());
        }
    }

    // Going home from the level-end screen remembers the level's list for the front end;
    // a retry or an offered weapon does not.
    const struct
    {
        int status;
        const char* incentive;
        int32_t listIndex;
    } homeCases[] = {{1, "", -1}, {4, "Shotgun", -1}, {2, "", 1}, {4, "", 1}};
    for (const auto& c : homeCases)
    {
        m_Game->RemoveAllStates();
        m_Game->SetLevelStartUnderWay(false);
        m_Game->SetFrontEndLevelListIndex(-1);
        m_Game->GetLevelMgr().SetCurrentLevel(m_Game->GetLevelMgr().FindLevel("Desert", kLevelsStory, "D1"));
        m_Game->m_Incentive = c.incentive;
        PlainScreenState* state = new PlainScreenState("LevelWin", nullptr);
        m_Game->PushState(state, kPlaceTop);
        state->Finish(c.status);
        m_Game->OnStateFinished(state);
        EXPECT_EQ(c.listIndex, m_Game->GetFrontEndLevelListIndex()) << c.status << c.incentive;
    }

    // The front end's end unloads its asset group.
    Write("FrontendAssets.xml", "<KestXMLNodeFile Version=\"1\"><scnn Name=\"asset\"/></KestXMLNodeFile>");
    ASSERT_EQ(1, m_Game->LoadAssetGroup("FrontendAssets.xml", cGameBase::kAssetGroupFrontEnd));
    ASSERT_EQ(1, m_Game->GetAssetGroup(cGameBase::kAssetGroupFrontEnd)->GetChildCount());
    PlainScreenState frontEnd("FrontEndStateBase", nullptr);
    EXPECT_EQ(1, m_Game->OnStateFinished(&frontEnd));
    EXPECT_EQ(0, m_Game->GetAssetGroup(cGameBase::kAssetGroupFrontEnd)->GetChildCount());
}

class HitVolumeSettings : public GameSettings
{
public:
    bool UseTakeHitVolumes() override { return true; }
};

TEST_F(LevelFlowTest, TheGamesServicesAnswerForTheWorldTheLevelAndTheSettings)
{
    ASSERT_EQ(1, m_Game->Init(1));
    GameObjectServices* services = GetGameObjectServices();
    ASSERT_EQ(m_Game->GetObjectServices(), services);

    m_Game->RemoveAllStates();
    EXPECT_EQ(nullptr, services->FindWorldState());
    World* world = new World();
    m_Game->PushState(world, kPlaceBottom);
    EXPECT_EQ(world, services->FindWorldState());

    struct Case
    {
        const char* list;
        const char* level;
        int theme;
        int index;
    } cases[] = {{"Jungle", "J2", 0, 1}, {"Desert", "D1", 1, 0}};
    for (const Case& c : cases)
    {
        m_Game->GetLevelMgr().SetCurrentLevel(Story(c.list, c.level));
        EXPECT_EQ(Story(c.list, c.level), services->GetCurrentLevel());
        int32_t theme = -2, index = -2;
        services->GetLevelIndices(&theme, &index);
        EXPECT_EQ(c.theme, theme) << c.level;
        EXPECT_EQ(c.index, index) << c.level;
    }

    EXPECT_EQ(0, services->UseTakeHitVolumes());
    HitVolumeSettings hitVolumes;
    SetGameSettings(&hitVolumes);
    EXPECT_EQ(1, services->UseTakeHitVolumes());
    SetGameSettings(&m_Game->m_Settings);

    const char* keys[] = {"Weapon"};
    const char* values[] = {"Shotgun"};
    services->LogAnalyticsEvent("WeaponBought", keys, values, 1);
    std::vector<AnalyticsEvent> events = GetPlatformAnalytics().GetEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ("WeaponBought", events.back().name);
    EXPECT_EQ("Shotgun", events.back().parameters.at(0).second);

    // Shutdown takes the table out again.
    m_Game->Shutdown();
    EXPECT_NE(m_Game->GetObjectServices(), GetGameObjectServices());
    EXPECT_EQ(nullptr, GetGameObjectServices()->FindWorldState());
}

TEST_F(LevelFlowTest, TheGamesServicesReachTheWorldsPhysics)
{
    ASSERT_EQ(1, m_Game->Init(1));
    GameObjectServices* services = GetGameObjectServices();
    ASSERT_EQ(m_Game->GetObjectServices(), services);
    EXPECT_EQ(nullptr, services->GetPhysicsWorld(nullptr));
    EXPECT_EQ(0, services->RayCastDefault(nullptr, Vector2(0, 0), Vector2(10, 0), nullptr, nullptr));

    World* world = new World();
    m_Game->PushState(world, kPlaceBottom);
    b2World* physics = services->GetPhysicsWorld(world);
    ASSERT_NE(nullptr, physics);
    EXPECT_EQ(world->GetPhysics().GetBox2DWorld(), physics);

    // A solid box without a game object 100 px to the right of the ray's start.
    b2BodyDef bodyDef;
    bodyDef.position.Set(100.0f / 30.0f, 0.0f);
    b2Body* wall = physics->CreateBody(&bodyDef);
    b2PolygonShape box;
    box.SetAsBox(10.0f / 30.0f, 10.0f / 30.0f);
    b2FixtureDef fixtureDef;
    fixtureDef.shape = &box;
    fixtureDef.filter.categoryBits = 2;
    wall->CreateFixture(&fixtureDef);

    // Rays only stop at bodies of game objects: this one lets them pass.
    Vector2 hit(0.0f, 0.0f);
    GameObject* object = nullptr;
    EXPECT_EQ(0, services->RayCastDefault(world, Vector2(0.0f, 0.0f), Vector2(200.0f, 0.0f), &hit, &object));
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(0, services->RayCastDefault(world, Vector2(0.0f, 50.0f), Vector2(200.0f, 0.0f), &hit, &object));

    // Joints go through the World's physics, which destroys only what it still holds.
    b2BodyDef dynamicDef;
    dynamicDef.type = b2_dynamicBody;
    b2Body* hanging = physics->CreateBody(&dynamicDef);
    b2RevoluteJointDef jointDef;
    jointDef.Initialize(wall, hanging, wall->GetPosition());
    b2Joint* joint = services->CreateRevoluteJoint(world, jointDef);
    ASSERT_NE(nullptr, joint);
    EXPECT_TRUE(world->GetPhysics().HasJoint(joint));
    services->DestroyJoint(world, joint);
    EXPECT_FALSE(world->GetPhysics().HasJoint(joint));
    services->DestroyJoint(world, joint);  // already gone: nothing happens
}

TEST_F(LevelFlowTest, OnScreenTestsUseTheWorldCamerasView)
{
    m_Graphics->m_Width = 480;
    m_Graphics->m_Height = 320;
    ASSERT_EQ(1, m_Game->Init(1));
    m_Game->Update();  // the screen matrix follows the cameras every frame

    EXPECT_EQ(1, m_Game->IsBoxOnScreen(Vector3(100, 100, 0), Vector3(120, 120, 0)));
    EXPECT_EQ(1, m_Game->IsBoxOnScreen(Vector3(470, 310, 0), Vector3(520, 360, 0)));
    EXPECT_EQ(0, m_Game->IsBoxOnScreen(Vector3(500, 100, 0), Vector3(520, 120, 0)));
    EXPECT_EQ(0, m_Game->IsBoxOnScreen(Vector3(-60, 100, 0), Vector3(-40, 120, 0)));
    EXPECT_EQ(0, m_Game->IsBoxOnScreen(Vector3(100, 330, 0), Vector3(120, 340, 0)));

    // A node 40 units left of the view: off screen, on screen with a margin of 50.
    KestStrongRef<KestSceneNode> parent(static_cast<KestSceneNode*>(
        NodeTypeRegistry<KestNode>::Instance().Create(KEST_ALLOC_TAG, *KestSceneNode::StaticType())));
    KestStrongRef<KestSceneNode> child(static_cast<KestSceneNode*>(
        NodeTypeRegistry<KestNode>::Instance().Create(KEST_ALLOC_TAG, *KestSceneNode::StaticType())));
    ASSERT_TRUE(parent && child);
    child->SetBounds(Vector3(-60, 100, 0), Vector3(-40, 120, 0));
    child->SetParent(parent.Get());
    const float margin[3] = {50, 50, 0};
    EXPECT_EQ(0, m_Game->IsNodeOnScreen(parent.Get(), nullptr));
    EXPECT_EQ(1, m_Game->IsNodeOnScreen(parent.Get(), margin));
    EXPECT_EQ(0, m_Game->IsNotLeftOfScreen(parent.Get(), nullptr));
    EXPECT_EQ(1, m_Game->IsNotLeftOfScreen(parent.Get(), margin));
}
}  // namespace

namespace
{
TEST_F(LevelFlowTest, DecisionsAreReportedWithTheThemeAndLevelIndex)
{
    LoadTables();
    m_Game->GetLevelMgr().SetCurrentLevel(Story("Jungle", "J2"));
    PlainScreenState* state = new PlainScreenState("LevelWin", nullptr);
    m_Game->PushState(state, kPlaceTop);
    state->LogDecision("LevelWin", "Retry");
    state->LogDecision(nullptr, "Retry");
    state->LogDecision("LevelWin", nullptr);
    std::vector<AnalyticsEvent> events = GetPlatformAnalytics().GetEvents();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ("LevelWin 0.1", events[0].name);
    EXPECT_EQ((std::vector<std::pair<std::string, std::string> >{{"Decision", "Retry"}}), events[0].parameters);
    EXPECT_EQ("LevelWin", events[1].name);
    EXPECT_EQ((std::vector<std::pair<std::string, std::string> >{
                  {"ThemeLevelIndex", "0.1"}, {"ThemeIndex", "0"}, {"Decision", "Retry"}}),
              events[1].parameters);
}
}  // namespace

namespace
{
TEST_F(LevelFlowTest, TheMusicManagerAsksTheGameForTheMusicSwitchAndTheLoadingScreen)
{
    Write("audio/music/Music.xml",
          "<Music><Track Name=\"Frontend\" File=\"audio//music//front.ogg\" Looping=\"1\" /></Music>");
    // The first start of play reads the music list.
    m_Game->m_Settings.m_bSplashScreens = false;
    ASSERT_EQ(1, m_Game->Init(1));
    m_Game->Update();
    ASSERT_EQ(1u, m_Game->GetMusicMgr().GetTracks().size());
    EXPECT_STREQ("Frontend", m_Game->GetMusicMgr().GetTracks()[0]->m_Name.c_str());

    MusicMgrHost* host = m_Game.get();
    m_Game->m_Settings.m_bMusicOn = false;
    EXPECT_FALSE(host->IsMusicEnabled());
    m_Game->m_Settings.m_bMusicOn = true;
    EXPECT_TRUE(host->IsMusicEnabled());
    m_Game->RemoveAllStates();
    EXPECT_FALSE(host->IsLoadingScreenShown());
    m_Game->GoTo(kLoadToFrontEnd);
    EXPECT_TRUE(host->IsLoadingScreenShown());
}
}  // namespace
