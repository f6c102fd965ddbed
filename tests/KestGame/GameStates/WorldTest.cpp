// The World state: its time scale, its physics stepping on the engine's timers, the level's
// life (set-up, restart, entry, phases, release), the resident asset groups and the
// pause-input check.

#include "GameStatesTestSupport.h"
#include "KestEngine/Base/Misc/Threading/KestThreadWrappers.h"
#include "KestEngine/Base/IO/IOSystem.h"
#include "KestGame/GameStates/GameStateEnvironment.h"
#include "KestGame/GameStates/HUD.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/Game/SaveTestGame.h"
#include "Support/KestLevelTestSupport.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
const TypeId kWorldStory = LevelSetTypeId("Story");
// The tests send this message by hand, so a step or frame happens exactly when they ask for it.
const TypeId kTime('t', 'i', 'm', 'e');

/// A World whose level operations record their calls.
class RecordingWorld : public World
{
public:
    // The list belongs to the test fixture and not to the World, so the calls made during the
    // World's release can be read after it has been deleted.
    explicit RecordingWorld(std::vector<std::string>* calls) : m_Calls(calls) {}

    int m_Paused = 0;
    int m_Ended = 0;
    HUD* m_Hud = nullptr;

protected:
    void Record(const char* what, Level* level)
    {
        m_Calls->push_back(std::string(what) + ":" + (level ? level->GetLevelName() : "-"));
    }
    // The overrides don't pass the call on to World, so no real level operation runs and the list
    // shows just what World decided to call, and in which order.
    void LevelOnExit(Level* level) override { Record("exit", level); }
    void LevelOnCreate(Level* level) override { Record("create", level); }
    void LevelOnRestart(Level* level) override { Record("restart", level); }
    void LevelOnEnter(Level* level) override { Record("enter", level); }
    void LevelUpdate(Level* level) override { Record("update", level); }
    void LevelFailed(Level* level) override { Record("failed", level); }
    void LevelEnded(Level* level, KestCamera*) override { Record("ended", level); }
    void LevelEnd(Level* level, int a, int b, int c) override
    {
        Record("end", level);
        // The three arguments are packed into one number: (1, 1, 1) becomes 111, so a single
        // comparison checks all of them.
        m_Ended = a * 100 + b * 10 + c;
    }
    void LevelPause(Level* level) override
    {
        Record("pause", level);
        ++m_Paused;
    }
    HUD* GetLevelHUD(Level*) override { return m_Hud; }

private:
    std::vector<std::string>* m_Calls;
};

// Runs the World inside a real game with a catalogue of test levels. PushWorld hands a recording
// World to the state stack; the tests then call its set-up, updates and messages directly.
class WorldTest : public GameStatesTest
{
protected:
    void AfterSetUp() override
    {
        GameStatesTest::AfterSetUp();
        RegisterTestLevelClass();
        Write("Levels/Levels.xml", SaveTestCatalogueXml());
        // The doubled slash names the same file as the one just written. The level class is
        // registered beforehand, since the catalogue's levels are made from it.
        ASSERT_TRUE(m_Game->GetLevelMgr().Load("Levels//Levels.xml"));
        Frame(1.0 / 30.0);
        // Two frames go by so that a frame time exists; the physics test asserts that it is above
        // 0 and scales its steps by it.
        Frame(1.0 / 30.0);
    }
    void BeforeTearDown() override
    {
        // The states go while the game and m_Calls still exist, because a World's release calls
        // into both.
        m_Game->RemoveAllStates();
        GameStatesTest::BeforeTearDown();
    }

    Level* Story(const char* list, const char* name) { return m_Game->GetLevelMgr().FindLevel(list, kWorldStory, name); }
    // The stack takes the new World and deletes it when the states are removed, so the returned
    // pointer must not be used after that.
    RecordingWorld* PushWorld()
    {
        RecordingWorld* world = new RecordingWorld(&m_Calls);
        m_Game->PushState(world, kPlaceBottom);
        return world;
    }
    int CountCalls(const std::string& call) const
    {
        int count = 0;
        for (const std::string& each : m_Calls)
            count += each == call ? 1 : 0;
        return count;
    }

    std::vector<std::string> m_Calls;
};
} // namespace

TEST_F(WorldTest, TheTimeScaleEasesTowardsTheTargetOfOneFrameAndResetsAtOnce)
{
    RecordingWorld* world = PushWorld();
    world->SetTargetTimeScale(0.2f);
    world->Update();
    // The scale moves about 0.37 of the way to its target in an update: 1 - 0.37 * 0.8 = 0.704.
    // The next one goes back towards 1: 0.704 + 0.37 * 0.296 = 0.8135.
    EXPECT_NEAR(0.70397f, world->GetCurrentTimeScale(), 1e-4f);
    // A target holds for one update and then returns to 1, so slow motion has to be asked for
    // again each frame.
    EXPECT_EQ(1.0f, world->GetTargetTimeScale());
    world->Update();
    EXPECT_NEAR(0.81351f, world->GetCurrentTimeScale(), 1e-4f);
    // Both controls carry the scale.
    EXPECT_NEAR(0.81351f, world->GetTimeControl().GetScale(), 1e-4f);
    EXPECT_NEAR(0.81351f, world->GetPhysics().GetPhysicsWorld().GetTimeControl().GetScale(), 1e-4f);
    world->ResetTimeScale();
    EXPECT_EQ(1.0f, world->GetCurrentTimeScale());
    EXPECT_EQ(1.0f, world->GetPhysics().GetPhysicsWorld().GetTimeControl().GetScale());
}

TEST_F(WorldTest, TheDebugLinesHangUnderThePhysicsDebugNodeAndStartAfreshEachUpdate)
{
    KestSceneNode* debug = GetPhysicsModule()->GetDebugSceneNode();
    const int before = debug->GetChildCount();
    RecordingWorld* world = PushWorld();
    KestPrimitiveHandle* lines = world->GetDebugLines();
    ASSERT_NE(nullptr, lines);
    EXPECT_EQ(debug, lines->GetParent());
    EXPECT_EQ(lines, world->GetPhysics().GetContactListener().GetDebugLines());
    Primitive line;
    line.SetLine(0.0f, 0.0f, 10.0f, 10.0f);
    // A line is put in by hand, so the 0 after the update shows that the update cleared it. No
    // level is needed for that.
    lines->AddPrimitive(line);
    world->Update();
    EXPECT_EQ(0, lines->GetNumPrimitives());
    m_Game->RemoveAllStates();
    // The lines node has to leave the debug node with its World, or the count would grow by one
    // for every World made.
    EXPECT_EQ(before, debug->GetChildCount());
}

TEST_F(WorldTest, ThePhysicsStepsByRealTimeTimesItsFactorUnlessALoadingScreenExists)
{
    RecordingWorld* world = PushWorld();
    b2World* box2d = world->GetPhysics().GetBox2DWorld();
    // Gravity is 850 pixels per second squared; at 30 pixels to the metre Box2D gets -28.33.
    EXPECT_NEAR(-850.0f / 30.0f, box2d->GetGravity().y, 1e-4f);
    b2BodyDef definition;
    definition.type = b2_dynamicBody;
    b2Body* body = box2d->CreateBody(&definition);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    body->CreateFixture(&box, 1.0f);

    PhysicsWorld& physics = world->GetPhysics().GetPhysicsWorld();
    const float frame = GetStateFrameSeconds();
    ASSERT_GT(frame, 0.0f);
    physics.GetTimeControl().SetScale(0.5f);
    const float before = body->GetLinearVelocity().y;
    physics.HandleMessage(&kTime, &kTime);
    EXPECT_FLOAT_EQ(frame * 0.5f, physics.GetLastTimeStep());
    // Box2D's default damping is 0, so the speed changes by gravity times the scaled step. With a
    // frame of 1/30 s and a scale of 0.5 that is 28.33 / 60, or about 0.47.
    EXPECT_NEAR(before - 850.0f / 30.0f * frame * 0.5f, body->GetLinearVelocity().y, 1e-4f);

    // Paused ('dact' from the World): a step of 0.
    const TypeId deactivate('d', 'a', 'c', 't');
    // The World's type goes along as the sender, and that is what makes the physics take the
    // message as its World's pause.
    physics.HandleMessage(World::StaticType(), &deactivate);
    const float paused = body->GetLinearVelocity().y;
    physics.HandleMessage(&kTime, &kTime);
    EXPECT_EQ(0.0f, physics.GetLastTimeStep());
    EXPECT_EQ(paused, body->GetLinearVelocity().y);

    // A loading screen on the stack holds the physics still.
    physics.GetTimeControl().Resume();
    // The time control was resumed just before, so a step of 0 can now come only from the loading
    // screen.
    m_Game->PushState(new LoadingScreen(), kPlaceTop);
    physics.HandleMessage(&kTime, &kTime);
    EXPECT_EQ(0.0f, physics.GetLastTimeStep());
    EXPECT_EQ(paused, body->GetLinearVelocity().y);
}

TEST_F(WorldTest, TheSameLevelOnlyRestartsAnotherOrAReloadExitsCreatesAndRestarts)
{
    RecordingWorld* world = PushWorld();
    LevelMgr& levels = m_Game->GetLevelMgr();
    levels.SetCurrentLevel(Story("Jungle", "J1"));
    ASSERT_TRUE(world->Initialise());
    EXPECT_EQ((std::vector<std::string>{"create:J1", "restart:J1"}), m_Calls);
    // Initialise notes the level it set up. The next call compares against this to choose between
    // a plain restart and a full change.
    EXPECT_EQ(Story("Jungle", "J1"), levels.GetLastLevel());
    EXPECT_EQ(5u, world->GetProfileList().size());  // three of the World, two of the objects
    ASSERT_NE(nullptr, world->GetLoadTimers().Find("LevelCreate"));

    m_Calls.clear();
    ASSERT_TRUE(world->Initialise());
    EXPECT_EQ((std::vector<std::string>{"restart:J1"}), m_Calls);

    m_Calls.clear();
    // The level stays the same, so the flag alone brings about the exit and the new creation. It
    // is taken back afterwards, so the next case tests nothing but the change of level.
    m_Game->SetLevelReloadRequested(true);
    ASSERT_TRUE(world->Initialise());
    m_Game->SetLevelReloadRequested(false);
    EXPECT_EQ((std::vector<std::string>{"exit:J1", "create:J1", "restart:J1"}), m_Calls);

    m_Calls.clear();
    levels.SetCurrentLevel(Story("Jungle", "J2"));
    ASSERT_TRUE(world->Initialise());
    // The exit is given the level that was set up before, although the current level already names
    // the new one.
    EXPECT_EQ((std::vector<std::string>{"exit:J1", "create:J2", "restart:J2"}), m_Calls);
}

TEST_F(WorldTest, NoLevelAtAllFailsTheSetUpAndReleasesTheLock)
{
    RecordingWorld* world = PushWorld();
    EXPECT_FALSE(world->Initialise());
    EXPECT_TRUE(m_Calls.empty());  // no null level is restarted
    std::atomic<bool> taken{false};
    // The lock is tried from a second thread, because a thread that already holds a re-entrant
    // lock could take it again and hide that it was not released.
    std::thread other([&]() {
        KestCriticalSectionBase* lock = m_Game->GetGameLock();
        if (lock && lock->TryLock())
        {
            taken = true;
            lock->Unlock();
        }
    });
    other.join();
    // A game without a lock passes as well, since there is then nothing to release.
    EXPECT_TRUE(taken || !m_Game->GetGameLock());
    // Update without a level finishes, and also lets the lock go.
    EXPECT_EQ(0, world->Update());
    taken = false;
    std::thread again([&]() {
        KestCriticalSectionBase* lock = m_Game->GetGameLock();
        if (lock && lock->TryLock())
        {
            taken = true;
            lock->Unlock();
        }
    });
    again.join();
    EXPECT_TRUE(taken || !m_Game->GetGameLock());
}

TEST_F(WorldTest, ResidentAssetGroupsReloadOnlyForANewListSetOrPrefixedLevel)
{
    // The two texts differ in their number of nodes, so a group's child count tells which version
    // of its file was read.
    const std::string one = NodeFile("<scnn Name=\"a\"/>");
    const std::string two = NodeFile("<scnn Name=\"a\"/><scnn Name=\"b\"/>");
    Write("Levels/Jungle/ResidentAssets.xml", one);
    Write("Levels/Jungle/Story/ResidentAssets.xml", one);
    Write("Levels/Desert/ResidentAssets.xml", one);
    Write("Levels/Desert/Story/ResidentAssets.xml", one);
    RecordingWorld* world = PushWorld();
    LevelMgr& levels = m_Game->GetLevelMgr();
    levels.SetCurrentLevel(Story("Jungle", "J1"));
    ASSERT_TRUE(world->Initialise());
    EXPECT_EQ(1, m_Game->GetAssetGroup(3)->GetChildCount());
    EXPECT_EQ(1, m_Game->GetAssetGroup(4)->GetChildCount());

    // The same list and set: groups 3 and 4 stay as they were read.
    Write("Levels/Jungle/ResidentAssets.xml", two);
    Write("Levels/Jungle/Story/ResidentAssets.xml", two);
    // Another level of the same list and set. The files on disk now hold two nodes, so a count of
    // 1 shows that they were not read again.
    levels.SetCurrentLevel(Story("Jungle", "J2"));
    ASSERT_TRUE(world->Initialise());
    EXPECT_EQ(1, m_Game->GetAssetGroup(3)->GetChildCount());
    EXPECT_EQ(1, m_Game->GetAssetGroup(4)->GetChildCount());

    // Another list: both are read again.
    levels.SetCurrentLevel(Story("Desert", "D1"));
    Write("Levels/Desert/ResidentAssets.xml", two);
    ASSERT_TRUE(world->Initialise());
    // Only the list's file was given two nodes. The counts 2 and 1 thus show that group 3 comes
    // from the list's file and group 4 from the set's.
    EXPECT_EQ(2, m_Game->GetAssetGroup(3)->GetChildCount());
    EXPECT_EQ(1, m_Game->GetAssetGroup(4)->GetChildCount());
}

TEST_F(WorldTest, EnteringLeavesABreadcrumbAndTheFirstActiveUpdatePlays)
{
    RecordingWorld* world = PushWorld();
    m_Game->GetLevelMgr().SetCurrentLevel(Story("Jungle", "J2"));
    ASSERT_TRUE(world->Initialise());
    // Set-up leaves the physics paused, so nothing moves before the level plays; the first active
    // update resumes it.
    EXPECT_TRUE(world->GetPhysics().GetPhysicsWorld().GetTimeControl().IsPaused());
    KestTestLog log;
    world->OnLevelEnter();
    char expected[64];
    std::snprintf(expected, sizeof(expected), "World : OnLevelEnter : %d,%d",
                  m_Game->GetLevelMgr().GetCurrentListIndex(), m_Game->GetLevelMgr().GetCurrentLevelIndex());
    EXPECT_TRUE(log.Contains(expected)) << expected;
    EXPECT_EQ(World::kPhaseEntering, world->GetStatus());
    EXPECT_EQ(1, CountCalls("enter:J2"));

    world->SetActive(false);
    // An inactive World stays on the stack, which is what 1 means, but does not leave the entering
    // phase.
    EXPECT_EQ(1, world->Update());
    EXPECT_EQ(World::kPhaseEntering, world->GetStatus());
    world->SetActive(true);
    EXPECT_EQ(1, world->Update());
    EXPECT_EQ(World::kPhasePlaying, world->GetStatus());
    EXPECT_FALSE(world->GetPhysics().GetPhysicsWorld().GetTimeControl().IsPaused());
    EXPECT_FALSE(world->GetTimeControl().IsPaused());

    // Each row gives a phase, what Update returns in it (1 to stay, 0 when finished) and the level
    // call it makes, or null for none.
    struct Case
    {
        int phase;
        int result;
        const char* call;
    } cases[] = {
        {World::kPhaseFailed, 1, "failed:J2"},
        {World::kPhaseEnded, 1, "ended:J2"},
        {World::kPhaseWaiting, 1, nullptr},
        {World::kPhaseLeaveToGameComplete, 0, nullptr},
        {World::kPhaseLeaveToFrontEnd, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        m_Calls.clear();
        world->SetPhase(c.phase);
        // Update runs twice to show that the phase does not move on by itself. A row with a call
        // then expects it two times; a row without one expects an empty list.
        EXPECT_EQ(c.result, world->Update()) << c.phase;
        EXPECT_EQ(c.result, world->Update()) << c.phase;
        EXPECT_EQ(c.call ? 2 : 0, c.call ? CountCalls(c.call) : int(m_Calls.size())) << c.phase;
    }
}

TEST_F(WorldTest, UpdateStaysWhileAnotherThreadHoldsTheGameLock)
{
    RecordingWorld* world = PushWorld();
    m_Game->GetLevelMgr().SetCurrentLevel(Story("Jungle", "J1"));
    // This phase makes Update return 0 when it gets the lock, so a 1 can only come from the lock
    // being held elsewhere.
    world->SetPhase(World::kPhaseLeaveToFrontEnd);
    KestCriticalSectionBase* lock = m_Game->GetGameLock();
    if (!lock)
    {
        m_Game->Init(1);
        lock = m_Game->GetGameLock();
    }
    ASSERT_NE(nullptr, lock);
    // The hand-over between the threads: 1 means that the holder has the lock, 2 lets it go.
    // Waiting for 1 makes sure the update meets a held lock.
    std::atomic<int> step{0};
    std::thread holder([&]() {
        lock->Lock();
        step = 1;
        while (step.load() != 2)
            std::this_thread::yield();
        lock->Unlock();
    });
    while (step.load() != 1)
        std::this_thread::yield();
    EXPECT_EQ(1, world->Update());  // would finish, but the loader holds the lock
    step = 2;
    holder.join();
    // The refused update left the phase as it was, so the same call finishes once the lock is
    // free.
    EXPECT_EQ(0, world->Update());
}

TEST_F(WorldTest, ATimeMessagePlaysAFrameAndThePauseCheckOpensThePauseMenuEarly)
{
    RecordingWorld* world = PushWorld();
    m_Game->GetLevelMgr().SetCurrentLevel(Story("Jungle", "J1"));
    ASSERT_TRUE(world->Initialise());
    world->OnLevelEnter();
    world->SetActive(true);
    world->SetLevelTiming(true);
    m_Calls.clear();
    world->HandleMessage(&kTime, &kTime);
    EXPECT_EQ(1, CountCalls("update:J1"));
    EXPECT_GT(world->GetLevelTime(), 0.0f);
    // Within the engine's first frames the pause check opens the pause menu.
    const int frames = GetEngine()->GetFrameCount();
    // How many frames the engine has begun depends on the run so far, so the expected count is
    // worked out from it instead of being fixed at 1.
    EXPECT_EQ(frames < 3 ? 1 : 0, world->m_Paused);

    // A "PauseMenu" on the stack: nothing.
    world->m_Paused = 0;
    class PauseMenu : public GameState
    {
    public:
        PauseMenu() : GameState("PauseMenu") {}
        void OnLastStrongRelease() override {}
        int Update() override { return 1; }
        bool BlocksLowerStates() override { return false; }
    };
    PauseMenu* menu = new PauseMenu();
    m_Game->PushState(menu, kPlaceTop);
    world->HandleMessage(&kTime, &kTime);
    EXPECT_EQ(0, world->m_Paused);
    m_Game->RemoveState(menu);

    // Past the first frames a finger on the playfield (a drag of the crosshair) does not open
    // the menu.
    while (GetEngine()->GetFrameCount() < 3)
        GetEngine()->BeginFrame();
    world->m_Paused = 0;
    TouchRecord finger;
    finger.down = 1;
    GetEngine()->GetIOSystem()->SetTouch(&finger, 0, 0);
    world->HandleMessage(&kTime, &kTime);
    EXPECT_EQ(0, world->m_Paused);
    // The finger is lifted again, because the check further down expects that without a touch
    // nothing ends.
    finger.down = 0;
    GetEngine()->GetIOSystem()->SetTouch(&finger, 0, 0);

    // "Keyboard" is reported and the check goes on.
    KestTestLog log;
    m_Game->SetControlMethodByName("Keyboard");
    GameSettings settings;
    settings.PauseCheckEnabled = false;
    settings.SkipLevelOnTouch = true;
    // The game now points at a local settings object, so the previous pointer has to be put back
    // before this function returns.
    GameSettings* previous = SetGameSettings(&settings);
    world->HandleMessage(&kTime, &kTime);
    EXPECT_EQ(0, world->m_Ended);  // no touch: nothing ends
    // A touch with the check off and skipping on ends the level (1, 1, 1) and waits (phase 5).
    IOSystem* io = GetEngine()->GetIOSystem();
    ASSERT_NE(nullptr, io);
    TouchRecord touch;
    touch.down = 1;
    io->SetTouch(&touch, 0, 0);
    world->HandleMessage(&kTime, &kTime);
    // All three arguments arrived as 1. The World moves to waiting in the same message, a phase in
    // which updates make no level calls.
    EXPECT_EQ(111, world->m_Ended);
    EXPECT_EQ(World::kPhaseWaiting, world->GetStatus());
    touch.down = 0;
    io->SetTouch(&touch, 0, 0);
    SetGameSettings(previous);
    EXPECT_TRUE(log.Contains("Control Method not supported!") || m_Game->GetControlMethod() != kControlKeyboard);

    // While inactive a 'time' only pauses the World's time control.
    m_Calls.clear();
    world->SetActive(false);
    world->HandleMessage(&kTime, &kTime);
    EXPECT_TRUE(m_Calls.empty());
    EXPECT_TRUE(world->GetTimeControl().IsPaused());
}

TEST_F(WorldTest, AReleasedWorldRunsItsReleaseOnce)
{
    RecordingWorld* world = PushWorld();
    m_Game->GetLevelMgr().SetCurrentLevel(Story("Jungle", "J1"));
    ASSERT_TRUE(world->Initialise());
    // The create and restart of the set-up are dropped, so what remains comes from the release.
    m_Calls.clear();
    m_Game->RemoveAllStates();  // release, then delete
    EXPECT_EQ(2, CountCalls("exit:J1"));  // the exit, and the previous level's exit once more
    EXPECT_EQ(nullptr, m_Game->GetLevelMgr().GetLastLevel());
}
