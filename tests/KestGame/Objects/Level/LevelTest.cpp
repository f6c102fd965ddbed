// The level record as the catalogue uses it: creation by class name through the level
// registry, Init, the "Level" save element and the leaderboard reader.

#include "KestGame/Objects/Level/Level.h"

#include "KestGame/GameStates/World.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"

#include "Support/KestLevelTestSupport.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>
#include <vector>

namespace
{
// Filled by RecordLeaderboard, a free function with no object to write to, so the record is global
// and each case has to clear it.
std::vector<std::string> g_Registered;
void RecordLeaderboard(const LeaderboardInfo& info)
{
    // A missing part stays visible in the text: a name without a mode gives "Best/-1", a mode
    // without a name "/0".
    g_Registered.push_back(info.name + "/" + std::to_string(info.scoreloopGameMode));
}

TEST(Level, LevelClassesAreCreatedByTheirTypeNameAndRegisteredOnce)
{
    // The registry is a singleton shared by the whole run, so the class stays registered after
    // this test.
    RegisterTestLevelClass();
    KestTestLog log;
    Level* level = NodeTypeRegistry<Level>::Instance().Create("test", LevelClassId("TestLevel"));
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(*level->GetType(), LevelClassId("TestLevel"));
    // Create hands over a plain pointer that the test owns.
    delete level;
    EXPECT_EQ(NodeTypeRegistry<Level>::Instance().Create("test", LevelClassId("Unknown")), nullptr);
    // The name is already taken, so the second registration returns false and logs the message
    // instead of replacing the first.
    EXPECT_FALSE(RegisterLevelClass<TestLevel>("TestLevel"));
    EXPECT_TRUE(log.Contains("Attempting to register a node type with the name of an existing node!"));
}

TEST(Level, InitNeedsASetAndNamesThatFit)
{
    KestTestLog log;
    TestLevel level;
    EXPECT_EQ(level.Init(nullptr, "p", "L", "m", 1.0f, 2, true), 0);
    EXPECT_TRUE(log.Contains("Needs to be part of a level set"));

    LevelSet set(nullptr, "Story", "Story");
    // 255 characters are the longest name that fits. The refused call leaves the level usable, as
    // the next Init on the same object succeeds.
    EXPECT_EQ(level.Init(&set, "p", std::string(256, 'x').c_str(), "m", 1.0f, 2, true), 0);
    EXPECT_EQ(level.Init(&set, "p", std::string(255, 'x').c_str(), "m", 1.0f, 2, true), 1);
    EXPECT_EQ(level.GetLevelSet(), &set);
    // The 2 and the true given to Init do not unlock the level; it starts locked.
    EXPECT_FALSE(level.IsUnlocked());
    // The set's factory deletes a level whose Init refuses and appends nothing.
    EXPECT_EQ(set.CreateLevel(TypeName("TestLevel"), "", std::string(300, 'y').c_str(), "", -1.0f, 0, false), nullptr);
    EXPECT_TRUE(set.GetLevels().empty());
}

TEST(Level, SaveElementRoundTrips)
{
    LevelSet set(nullptr, "Story", "Story");
    TestLevel written;
    ASSERT_EQ(written.Init(&set, "", "Swamp", "", -1.0f, 0, false), 1);
    written.SetUnlocked(true);
    written.SetAttempted(true);
    // The four numbers all differ, so two attributes swapped in writing or reading would show.
    written.SetHiScore(5);
    written.SetContinuesUsed(1);
    written.SetContinuesOfferedAndNotUsed(2);
    written.SetContinuesOfferedAndNotAffordable(3);
    TiXmlElement element("Level");
    ASSERT_EQ(written.WriteSave(&element), 1);
    EXPECT_STREQ(element.Attribute("LevelName"), "Swamp");
    EXPECT_STREQ(element.Attribute("Completed"), "0");

    TestLevel read;
    // The reading level was never given to Init: ReadSave needs neither a set nor a name.
    ASSERT_EQ(read.ReadSave(&element), 1);
    EXPECT_TRUE(read.IsUnlocked());
    EXPECT_FALSE(read.IsCompleted());
    EXPECT_TRUE(read.IsAttempted());
    EXPECT_EQ(read.GetHiScore(), 5);
    EXPECT_EQ(read.GetContinuesUsed(), 1);
    EXPECT_EQ(read.GetContinuesOfferedAndNotUsed(), 2);
    EXPECT_EQ(read.GetContinuesOfferedAndNotAffordable(), 3);
    // A null element is refused with 0 in both directions.
    EXPECT_EQ(read.ReadSave(nullptr), 0);
    EXPECT_EQ(read.WriteSave(nullptr), 0);
}

TEST(Level, LeaderboardsWithANameOrAModeAreRegistered)
{
    // The hook is global, so the previous one is kept and put back at the end. The loop uses only
    // EXPECT checks, which do not leave the test, so a failed case still reaches that line.
    LeaderboardRegistrationHook previous = SetLeaderboardRegistrationHook(RecordLeaderboard);
    g_Registered.clear();
    struct Case
    {
        const char* xml;
        bool read;
        const char* registered;
    };
    // An element with neither attribute counts as read but registers nothing; only a missing
    // element makes the read fail and log.
    const Case cases[] = {
        {"<L><LeaderboardInfo Name=\"Best\" /></L>", true, "Best/-1"},
        {"<L><LeaderboardInfo ScoreloopGameMode=\"0\" /></L>", true, "/0"},
        {"<L><LeaderboardInfo /></L>", true, nullptr},
        {"<L />", false, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.xml);
        g_Registered.clear();
        KestTestLog log;
        TiXmlDocument document;
        document.Parse(c.xml);
        LeaderboardInfo info;
        EXPECT_EQ(ReadLeaderboardInfo(&info, document.RootElement()), c.read);
        EXPECT_EQ(log.Contains("Could not find 'xmlNodeLeaderboardInfo' node in XML!"), !c.read);
        if (c.registered)
            EXPECT_EQ(g_Registered, std::vector<std::string>{c.registered});
        else
            EXPECT_TRUE(g_Registered.empty());
    }
    SetLeaderboardRegistrationHook(previous);
}

/// The game as the level sees it: analytics and HUD messages recorded, the clock hold and
/// the level indices decided by the test.
class RecordingServices : public GameObjectServices
{
public:
    // Installs itself for its own lifetime and then puts back the services that were there before,
    // so instances must be destroyed in the reverse order of their creation.
    RecordingServices() { m_Previous = SetGameObjectServices(this); }
    ~RecordingServices() override { SetGameObjectServices(m_Previous); }

    // Flattens an event into one string, such as "LevelEnter|ThemeLevelIndex=1.2|PlayerName=", so
    // a test can compare name, keys, values and their order at once.
    void LogAnalyticsEvent(const char* name, const char* const* keys, const char* const* values, int count) override
    {
        std::string text = name;
        for (int i = 0; i < count; ++i)
            text += std::string("|") + keys[i] + "=" + values[i];
        m_Events.push_back(text);
    }
    // The fixed pair 1 and 2 is what appears as "1.2" in the expected events. Either pointer may
    // be null.
    void GetLevelIndices(int32_t* theme, int32_t* level) override
    {
        if (theme)
            *theme = 1;
        if (level)
            *level = 2;
    }
    int IsLevelClockHeld() override { return m_bHeld; }
    void PlayMusicTrack(const char* name) override { m_Music.push_back(name); }
    void CountLevelFailed() override { ++m_Failures; }
    // Returns the old setting as well as storing the new one, so a caller can restore it later. It
    // starts at 1, which lets a test see both the switch-off on entry and the return on exit.
    int SetRewardPopUps(int on) override
    {
        const int previous = m_PopUps;
        m_PopUps = on;
        return previous;
    }

    std::vector<std::string> m_Events;
    std::vector<std::string> m_Music;
    int m_bHeld = 0;
    int m_Failures = 0;
    int m_PopUps = 1;

private:
    GameObjectServices* m_Previous;
};

/// A HUD that records what the level tells it.
class RecordingHud : public HUD
{
public:
    // Does not call HUD::Init, so none of the base class's set-up runs in these tests.
    void Init(int reload) override { (void)reload; }
    int HandleMessage(const TypeId* sender, const TypeId* message) override
    {
        (void)sender;
        s_Messages.push_back(*message);
        return 1;
    }
    void OnLevelEnter(World*) override { ++s_Entries; }
    /// The HUD's pause hides it (its scene-node state stays as it was): count the pauses.
    void Pause() override
    {
        ++s_Pauses;
        // The base call is needed: the clock test also checks that the HUD is no longer visible.
        HUD::Pause();
    }
    // The level creates the HUD itself from its type name and drops it on exit, so the records are
    // static: tests can read them without holding the object. SetUp has to clear them.
    static inline std::vector<TypeId> s_Messages;
    static inline int s_Entries = 0;
    static inline int s_Pauses = 0;
};

/// A test level whose HUD is the recording one, under a name of its own: the framework's
/// "HUD" may be registered already by another test of the run.
class RecordingHudLevel : public TestLevel
{
public:
    // Has to match the name that SetUp registers the recording HUD under.
    const char* GetHudType() const override { return "RecordingHud"; }
};

// Plays a level directly, without the game around it: a bare World, recording services and a HUD
// that counts its calls. The definition file is written in SetUp because Init reads it.
class LevelPlayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A name can be registered only once in a run, while SetUp runs for every test. The static
        // registers on the first call and keeps the result for the check in the later ones.
        static bool s_Registered = RegisterNodeType<RecordingHud, HUD>(TypeName("RecordingHud").id);
        ASSERT_TRUE(s_Registered);
        RecordingHud::s_Messages.clear();
        RecordingHud::s_Entries = 0;
        RecordingHud::s_Pauses = 0;
        m_Files.Write("Levels/Swamp/Definition.xml",
                      "<Definition><LevelParams Mode=\"Tutorial\" /></Definition>");
    }

    /// A level of the set with the time limit, created and entered.
    void Play(TestLevel& level, float limit)
    {
        // A failed ASSERT here leaves only Play, not the test that called it.
        ASSERT_EQ(level.Init(&m_Set, "Levels//Swamp//", "Swamp", "SwampMusic", limit, 0, false), 1);
        level.OnLevelCreate(&m_World);
        // This restart belongs to starting a level, so each test that calls Play has one restart
        // behind it.
        level.OnLevelRestart(&m_World);
        level.OnLevelEnter(&m_World);
        // The running flag is global and ClockStandsWhileHeldOrStopped switches it off, so it is
        // set here rather than taken as the last test left it.
        SetLevelClockRunning(true);
    }

    ScopedLevelFiles m_Files;
    // Members are destroyed in reverse order: the World and the set go first, while the recording
    // services are still installed.
    RecordingServices m_Services;
    LevelSet m_Set{nullptr, "Story", "Story"};
    World m_World;
};

TEST_F(LevelPlayTest, DefinitionModeIsReadAndAMissingFileKeepsTheDefaults)
{
    RecordingHudLevel level;
    ASSERT_EQ(level.Init(&m_Set, "Levels//Swamp//", "Swamp", "", -1.0f, 0, false), 1);
    EXPECT_EQ(level.GetMode(), kLevelModeTutorial);

    m_Files.Write("Levels/Odd/Definition.xml", "<Definition><LevelParams Mode=\"Racing\" /></Definition>");
    TestLevel odd;
    ASSERT_EQ(odd.Init(&m_Set, "Levels//Odd//", "Odd", "", -1.0f, 0, false), 1);
    // "Racing" is not a known mode. It falls back to the default and does not make Init fail.
    EXPECT_EQ(odd.GetMode(), kLevelModeDefault);

    KestTestLog log;
    TestLevel missing;
    // A missing definition is logged but is no reason to refuse the level; only the direct
    // LoadDefinition call reports it as false.
    EXPECT_EQ(missing.Init(&m_Set, "Levels//Nowhere//", "Nowhere", "", -1.0f, 0, false), 1);
    EXPECT_TRUE(log.Contains("Definition.xml doesn't exist!"));
    EXPECT_EQ(missing.GetMode(), kLevelModeDefault);
    EXPECT_FALSE(missing.LoadDefinition());

    // A path that would be cut is refused, never another file opened.
    TestLevel longPath;
    // The 250 characters fit by themselves. With the 14 of "Definition.xml" they come to at least
    // 264, over the limit of 255. Init still succeeds, just without a definition.
    EXPECT_EQ(longPath.Init(&m_Set, std::string(250, 'p').c_str(), "Long", "", -1.0f, 0, false), 1);
    EXPECT_TRUE(log.Contains("is longer than 255 characters"));
}

TEST_F(LevelPlayTest, ClockWithoutALimitNeverRunsOut)
{
    RecordingHudLevel level;
    Play(level, -1.0f);
    level.AdvanceClock(&m_World, 1000.0f);
    // With a limit of -1 the remaining time stays -1 instead of counting down, so 1000 seconds
    // cannot end the level.
    EXPECT_EQ(level.GetTimeRemaining(), -1.0f);
    EXPECT_FALSE(level.IsEnded());
    EXPECT_EQ(m_World.GetPhase(), World::kPhasePlaying);
    level.Complete(&m_World, 0, 0);
    EXPECT_TRUE(level.IsCompleted());
    // Complete marks the level but leaves the World's phase alone.
    EXPECT_EQ(m_World.GetPhase(), World::kPhasePlaying);
}

TEST_F(LevelPlayTest, ClockRunsOutOnceOnTheFirstUpdatePastTheLimit)
{
    RecordingHudLevel level;
    Play(level, 30.0f);
    // Reaching the limit exactly does not end the level; the elapsed time has to exceed it. One
    // step of 30 avoids the rounding that many small steps would add up.
    level.AdvanceClock(&m_World, 30.0f);
    EXPECT_FALSE(level.IsEnded());
    EXPECT_FLOAT_EQ(level.GetTimeRemaining(), 0.0f);
    EXPECT_EQ(RecordingHud::s_Pauses, 0);
    level.AdvanceClock(&m_World, 0.5f);
    EXPECT_TRUE(level.IsEnded());
    EXPECT_EQ(m_World.GetPhase(), World::kPhaseEnded);
    const TypeId timeUp(Fnv1aString("LevelTimeUp"), 0);
    ASSERT_EQ(RecordingHud::s_Messages.size(), 1u);
    EXPECT_EQ(RecordingHud::s_Messages[0], timeUp);
    EXPECT_EQ(RecordingHud::s_Pauses, 1);
    EXPECT_FALSE(level.GetHud()->IsVisible());
    // Once ended, further time must not send LevelTimeUp or pause the HUD again, so both counts
    // stay at 1.
    level.AdvanceClock(&m_World, 5.0f);
    EXPECT_EQ(RecordingHud::s_Messages.size(), 1u);
    EXPECT_EQ(RecordingHud::s_Pauses, 1);
}

TEST_F(LevelPlayTest, ClockStandsWhileHeldOrStopped)
{
    RecordingHudLevel level;
    Play(level, 30.0f);
    m_Services.m_bHeld = 1;
    // 40 seconds would pass the limit of 30 if they counted. The hold from the services and the
    // global running flag each stop the clock on their own.
    level.AdvanceClock(&m_World, 40.0f);
    EXPECT_EQ(level.GetElapsedTime(), 0.0f);
    m_Services.m_bHeld = 0;
    SetLevelClockRunning(false);
    level.AdvanceClock(&m_World, 40.0f);
    EXPECT_EQ(level.GetElapsedTime(), 0.0f);
    SetLevelClockRunning(true);
    level.AdvanceClock(&m_World, 10.0f);
    // The time spent held or stopped is not made up afterwards: 10, not 90.
    EXPECT_EQ(level.GetElapsedTime(), 10.0f);
}

TEST_F(LevelPlayTest, Bonuses)
{
    RecordingHudLevel level;
    const struct
    {
        float elapsed;
        int32_t bonus;
    } cases[] = {{0.0f, 20000}, {15.0f, 15000}, {60.0f, 0}, {90.0f, 0}};
    for (const auto& c : cases)
    {
        level.SetElapsedTime(c.elapsed);
        EXPECT_EQ(level.GetTimeBonus(), c.bonus) << c.elapsed;
    }
    level.SetBonusCount(3);
    // Each counted bonus is worth 50000.
    EXPECT_EQ(level.GetCountBonus(), 150000);
    level.SetElapsedTime(15.0f);
    level.SetHiScore(500000);
    // 15000 for the time plus 150000 for the count. It is below the stored 500000, so the high
    // score stays.
    EXPECT_EQ(level.UpdateScore(), 165000);
    EXPECT_EQ(level.GetHiScore(), 500000);
}

TEST_F(LevelPlayTest, EntryEventsFirstTimeOnlyWhileNotAttempted)
{
    RecordingHudLevel level;
    Play(level, -1.0f);
    // The whole list is compared, so an extra event or a changed order fails too.
    EXPECT_EQ(m_Services.m_Events,
              (std::vector<std::string>{"Level 1.2 Enter|PlayTime=|PlayerName=",
                                        "LevelEnter|ThemeLevelIndex=1.2|PlayerName=",
                                        "LevelEnterFirstTime|ThemeLevelIndex=1.2|PlayerName=",
                                        "Level 1.2 EnterFirstTime"}));
    EXPECT_TRUE(level.IsAttempted());
    EXPECT_EQ(m_Services.m_Music, std::vector<std::string>{"SwampMusic"});
    EXPECT_EQ(RecordingHud::s_Entries, 1);
    EXPECT_EQ(m_Services.m_PopUps, 0);

    m_Services.m_Events.clear();
    level.OnLevelEnter(&m_World);
    // The level now counts as attempted, so the two first-time events are missing from this second
    // entry.
    EXPECT_EQ(m_Services.m_Events.size(), 2u);
    level.Complete(&m_World, 1, 0);
    EXPECT_EQ(m_Services.m_Events.back(), "LevelCompleteFirstTime|ThemeLevelIndex=1.2");
    level.Complete(&m_World, 1, 0);
    // Two events from the entry and one from the first Complete; the second Complete adds none
    // because the level was already completed.
    EXPECT_EQ(m_Services.m_Events.size(), 3u);

    level.OnLevelExit(&m_World);
    // Exit puts back the pop-up setting that entry had switched off.
    EXPECT_EQ(m_Services.m_PopUps, 1);
    EXPECT_EQ(level.GetHud(), nullptr);

    const TypeId failed(Fnv1aString("LevelFailed"), 0);
    const TypeId anyone('a', 'n', 'y', '1');
    // The sender is an arbitrary id, as the failure is counted whoever sends it. The HUD is
    // already gone here, so handling the message must not depend on one.
    EXPECT_EQ(level.HandleMessage(&anyone, &failed), 1);
    EXPECT_EQ(m_Services.m_Failures, 1);
    level.OnLevelFailed(&m_World);
    EXPECT_EQ(m_World.GetPhase(), World::kPhaseFailed);
}

TEST_F(LevelPlayTest, RestartFadesOutAtOnceAndCounts)
{
    RecordingHudLevel level;
    Play(level, -1.0f);
    ASSERT_TRUE(level.GetFadeNode());
    EXPECT_TRUE(level.GetFadeNode()->IsOut());
    // No clock update has run since the restart, so the fade is already clear rather than still on
    // its way.
    EXPECT_EQ(level.GetFadeNode()->GetOpacity(), 0.0f);
    // Play has already restarted the level once, and the count still reads 0 after it.
    EXPECT_EQ(level.GetRestartCount(), 0);
    EXPECT_EQ(level.OnLevelRestart(&m_World), 1);
}

TEST_F(LevelPlayTest, SaveBlockKeepsOrderHigherScoreAndWholeCheckPoints)
{
    TestLevel written;
    ASSERT_EQ(written.Init(&m_Set, "", "Swamp", "", -1.0f, 0, false), 1);
    written.SetHiScore(900);
    // Three additions, one repeating (3, 4) and one with a negative coordinate, leave two check
    // points, which the size check below relies on.
    written.AddPassedCheckPoint(3, 4);
    written.AddPassedCheckPoint(3, 4);
    written.AddPassedCheckPoint(-1, 7);
    TiXmlElement element("Level");
    ASSERT_EQ(written.WriteSave(&element), 1);
    std::vector<std::string> order;
    for (const TiXmlAttribute* a = element.FirstAttribute(); a; a = a->Next())
        order.push_back(a->Name());
    // TinyXML keeps attributes in the order they were set, so this fixes the order in the saved
    // text as well.
    EXPECT_EQ(order, (std::vector<std::string>{"LevelName", "Unlocked", "Completed", "Attempted", "HiScore",
                                               "ContinuesUsed", "ContinuesOfferedAndNotUsed",
                                               "ContinuesOfferedAndNotAffordable"}));
    TestLevel read;
    ASSERT_EQ(read.ReadSave(&element), 1);
    EXPECT_EQ(read.GetPassedCheckPoints(), written.GetPassedCheckPoints());
    EXPECT_EQ(read.GetPassedCheckPoints().size(), 2u);
    EXPECT_EQ(read.GetHiScore(), 900);

    TiXmlDocument document;
    document.Parse("<Level HiScore=\"5\" Unlocked=\"true\"><CheckPointsPassed>"
                   "<CheckPoint GridPositionX=\"1\" /><CheckPoint GridPositionX=\"2\" GridPositionY=\"9\" />"
                   "</CheckPointsPassed></Level>");
    // Reads a second save into a level that already holds data. The lower score 5 does not replace
    // 900, but the check points are replaced, not merged: the old two are gone, the one without
    // GridPositionY is skipped, and (2, 9) remains.
    ASSERT_EQ(read.ReadSave(document.RootElement()), 1);
    EXPECT_EQ(read.GetHiScore(), 900);
    EXPECT_TRUE(read.IsUnlocked());
    EXPECT_EQ(read.GetPassedCheckPoints(), (std::vector<Level::CheckPoint>{{2, 9}}));
}

} // namespace
