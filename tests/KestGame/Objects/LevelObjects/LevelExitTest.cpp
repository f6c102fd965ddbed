// The level exit's arrivals, sounds, digits and "LevelExited", and the level timer modifier.

#include "LevelObjectTestSupport.h"

#include <gtest/gtest.h>

namespace
{
/// An exit that records the sounds it plays.
class RecordingExit : public LevelExit
{
public:
    // The values are this recorder's own labels for the sounds, stored in m_Sounds in the order
    // they are played; the exit itself knows nothing of them.
    enum Sound
    {
        kArrival,
        kComplete,
        kTarget,
    };
    std::vector<int> m_Sounds;

protected:
    void PlaySound(KestSfxHandle& sound) override
    {
        // The sound arrives by reference, so it is told apart by address. Whatever is neither the
        // arrival nor the completion sound is filed as kTarget, so a further sound added to the
        // exit would be counted as a target sound too.
        m_Sounds.push_back(&sound == &GetArrivalSfx() ? kArrival : (&sound == &GetCompleteSfx() ? kComplete : kTarget));
        LevelExit::PlaySound(sound);
    }
};

/// A behaviour during which the character refuses hits.
class behaviourTestShielded : public TestScriptedBehaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourTestShielded, "Shielded")
    bool RefusesHits() const override { return true; }
};

class LevelExitTest : public ::testing::Test
{
protected:
    RecordingExit* MakeExit(int32_t firstThreshold, int32_t secondThreshold)
    {
        // The two thresholds and the bonus count belong to the level, not to the exit, so they are
        // set before MakeLevelObject refreshes and enters the exit. The count goes back to 0 so
        // that a test starts with no arrivals.
        m_Scene.m_Level.SetScoreCounter(0, firstThreshold);
        m_Scene.m_Level.SetScoreCounter(1, secondThreshold);
        m_Scene.m_Level.SetBonusCount(0);
        return m_Scene.MakeLevelObject<RecordingExit, LevelExitInfo>(100.0f, 40.0f);
    }
    // Calls the contact callback directly instead of stepping the physics world, so a touch
    // happens exactly when a test asks for it. The three remaining arguments are null.
    void Touch(LevelExit* exit, GameObject* other) { exit->OnBeginContact(other, nullptr, nullptr, nullptr); }
    /// Steps of 0.1 s until the level hears "LevelExited"; answers the seconds taken (-1: never).
    float SecondsToExited(LevelExit* exit, float limit = 5.0f)
    {
        // The default limit of 5 s gives 50 steps. Count looks at every message recorded so far,
        // so a "LevelExited" sent before this call would end the loop at its first step with 0.1.
        for (int i = 1; i <= int(limit * 10.0f); ++i)
        {
            exit->Step(0.1f);
            if (m_Scene.m_Level.Count("LevelExited"))
                return float(i) * 0.1f;
        }
        return -1.0f;
    }

    LevelObjectScene m_Scene;
};

TEST_F(LevelExitTest, OnlyThePlayersTouchCountsAndOnlyWhileArrivalsAreMissing)
{
    RecordingExit* exit = MakeExit(1, 2);
    TestCharacter* player = m_Scene.MakeWalker(100.0f, 60.0f, true);
    TestCharacter* enemy = m_Scene.MakeWalker(120.0f, 60.0f, false);
    ASSERT_TRUE(exit->HasBody());
    EXPECT_EQ(1, exit->m_Required);

    Touch(exit, enemy);
    // The character bit is still set here; the additional bit alone makes the exit ignore the
    // player. The plain category is put back before the next case so that the cases do not mask
    // one another.
    player->SetCategoryBits(kCategoryCharacter | kCategoryGameObjectHandle);
    Touch(exit, player);
    player->SetCategoryBits(kCategoryCharacter);
    m_Scene.m_LevelServices.m_bExitsEnabled = false;
    Touch(exit, player);
    m_Scene.m_LevelServices.m_bExitsEnabled = true;
    // With no level in the services the touch must be ignored without a crash. The pointer is
    // restored at once, because the touches that should count need the level.
    m_Scene.m_LevelServices.m_Level = nullptr;
    Touch(exit, player);
    m_Scene.m_LevelServices.m_Level = &m_Scene.m_Level;
    // One check covers the four refused touches: the enemy, the player with the extra bit, the
    // disabled exits and the absent level. None may leave a trace in the exit, in the level's
    // count or in the sounds.
    EXPECT_EQ(0, exit->GetArrived());
    EXPECT_EQ(0, m_Scene.m_Level.GetBonusCount());
    EXPECT_TRUE(exit->m_Sounds.empty());

    // The first touch raises the level's count to 1, which meets threshold 1 but not 2, hence the
    // completion sound. The second finds m_Required already met and changes neither count nor
    // sounds.
    Touch(exit, player);
    Touch(exit, player);  // the one required arrival is in
    EXPECT_EQ(1, exit->GetArrived());
    EXPECT_EQ(1, m_Scene.m_Level.GetBonusCount());
    ASSERT_EQ(1u, exit->m_Sounds.size());
    EXPECT_EQ(RecordingExit::kComplete, exit->m_Sounds[0]);
}

TEST_F(LevelExitTest, APlayerRefusingHitsDoesNotArrive)
{
    // The function-local static registers the type once per process, even if the test is run
    // repeatedly.
    static const bool s_Registered = RegisterBehaviourType<behaviourTestShielded>();
    ASSERT_TRUE(s_Registered);
    RecordingExit* exit = MakeExit(1, 1);
    // MakeWalker cannot be used here: the behaviours have to be in the definition before the
    // character is made. The category and the services' player, which MakeWalker would set, are
    // therefore set by hand below.
    CharacterDefinition* definition = NewCharacterDefinition(BoxEntity("BodyBox", 20.0f, 40.0f, CharacterFilter()));
    AddTestBehaviour(definition, "Shielded", "behaviourTestShielded");
    AddTestBehaviour(definition, "Idle", "behaviourTestIdle");
    TestCharacter* player = m_Scene.MakeCharacter(definition, 100.0f, 60.0f, "Hero", true);
    player->SetCategoryBits(kCategoryCharacter);
    m_Scene.m_LevelServices.m_Player = player;

    player->SwitchBehaviourNow(TypeName("Shielded"));
    ASSERT_NE(nullptr, player->GetCurrentBehaviour());
    Touch(exit, player);
    EXPECT_EQ(0, exit->GetArrived());
    // Player, exit and category stay the same and only the behaviour changes, so the step from 0
    // to 1 arrival comes from RefusesHits alone.
    player->SwitchBehaviourNow(TypeName("Idle"));
    Touch(exit, player);
    EXPECT_EQ(1, exit->GetArrived());
}

TEST_F(LevelExitTest, ReachingTheTargetEndsTheLevelAfterTheCompletionSoundAndTheWait)
{
    RecordingExit* exit = MakeExit(1, 5);
    TestCharacter* player = m_Scene.MakeWalker(100.0f, 60.0f, true);
    Touch(exit, player);
    const float seconds = SecondsToExited(exit);
    // The seconds are a step number times 0.1f, so the small margin absorbs rounding. In steps,
    // the message may not come before the fifteenth.
    EXPECT_GE(seconds, 1.5f - 1e-3f);
    EXPECT_LE(seconds, 1.8f);
    ASSERT_EQ(1, m_Scene.m_Level.Count("LevelExited"));
    EXPECT_EQ(TypeId('l', 'e', 'x', 'i'), m_Scene.m_Level.m_Senders.back());
    EXPECT_EQ(5, exit->GetState());
    // Another 2 s, longer than the whole wait measured above, shows that an exit in state 5 does
    // not send the message again.
    for (int i = 0; i < 20; ++i)
        exit->Step(0.1f);
    EXPECT_EQ(1, m_Scene.m_Level.Count("LevelExited"));

    // A new entry starts counting again.
    exit->OnLevelEnter(m_Scene.m_LevelServices.FindWorldState(), &m_Scene.m_Level);
    EXPECT_EQ(0, exit->GetState());
    EXPECT_EQ(0, exit->GetArrived());
}

TEST_F(LevelExitTest, BelowTheTargetTheArrivalSoundPlaysAndTheExitWaits)
{
    RecordingExit* exit = MakeExit(2, 5);
    TestCharacter* player = m_Scene.MakeWalker(100.0f, 60.0f, true);
    Touch(exit, player);
    ASSERT_EQ(1u, exit->m_Sounds.size());
    EXPECT_EQ(RecordingExit::kArrival, exit->m_Sounds[0]);
    // The 3 s are well beyond the 1.8 s in which a met target ends the level, so silence here
    // means the exit is really waiting. The -1 is returned as a literal, which makes the exact
    // comparison sound.
    EXPECT_EQ(-1.0f, SecondsToExited(exit, 3.0f));
    // The exit's own single arrival is in, so its countdown is 0, but the level's count of 1 is
    // still short of 2. That combination holds it in state 3.
    EXPECT_EQ(3, exit->GetState());
    EXPECT_EQ(0, exit->GetCountdown());

    // An arrival counted elsewhere (another exit) meets the target: the end follows the wait.
    m_Scene.m_Level.SetBonusCount(2);
    // The exit goes on from state 3, so this takes at most 0.7 s instead of the 1.5 s or more
    // needed from the touch.
    const float seconds = SecondsToExited(exit);
    EXPECT_GT(seconds, 0.0f);
    EXPECT_LE(seconds, 0.7f);
}

TEST_F(LevelExitTest, TheSecondThresholdPlaysTheTargetSoundOnceAQuarterSecondLater)
{
    // The second threshold is below the first, so one arrival reaches the target sound's condition
    // while the level is still far from complete.
    RecordingExit* exit = MakeExit(3, 1);
    // With the required count left at 1, the second touch below would be ignored. The exit is
    // entered again because entry is where the count takes effect.
    exit->m_Required = 3;
    exit->OnLevelEnter(m_Scene.m_LevelServices.FindWorldState(), &m_Scene.m_Level);
    TestCharacter* player = m_Scene.MakeWalker(100.0f, 60.0f, true);
    Touch(exit, player);
    EXPECT_TRUE(exit->IsTargetReached());
    // 0.2 s is still short of the quarter second, so only the arrival sound is there; the next 0.1
    // s brings the total to 0.3 s and the target sound with it.
    exit->Step(0.2f);
    EXPECT_EQ(1u, exit->m_Sounds.size());
    exit->Step(0.1f);
    ASSERT_EQ(2u, exit->m_Sounds.size());
    EXPECT_EQ(RecordingExit::kTarget, exit->m_Sounds[1]);
    Touch(exit, player);
    for (int i = 0; i < 10; ++i)
        exit->Step(0.1f);
    int targets = 0;
    // The target sounds are counted by kind because the second touch may add an arrival sound to
    // the list.
    for (int sound : exit->m_Sounds)
        targets += sound == RecordingExit::kTarget ? 1 : 0;
    EXPECT_EQ(1, targets);
}

TEST_F(LevelExitTest, TheDigitsShowTheMissingArrivalsWithinTwoPlaces)
{
    struct Case
    {
        int32_t required;
        // A required count of 12 shows ones 2 and tens 1, while 150 does not fit two places and is
        // held at 99.
        int32_t ones, tens;
    } cases[] = {{1, 1, 0}, {12, 2, 1}, {99, 9, 9}, {150, 9, 9}};
    RecordingExit* exit = MakeExit(1, 1);
    for (const Case& c : cases)
    {
        exit->m_Required = c.required;
        exit->OnLevelEnter(m_Scene.m_LevelServices.FindWorldState(), &m_Scene.m_Level);
        EXPECT_EQ(c.ones, exit->GetShownOnes()) << c.required;
        EXPECT_EQ(c.tens, exit->GetShownTens()) << c.required;
    }
    // A count above 99 shows 99 until the missing arrivals fall below it, then counts down.
    TestCharacter* player = m_Scene.MakeWalker(100.0f, 60.0f, true);
    // The last case left 150 arrivals required. A threshold of 1000 keeps the 60 touches below
    // from completing the level.
    m_Scene.m_Level.SetScoreCounter(0, 1000);
    // Touch 52 leaves 98 missing, the first number below 99, and touch 60 leaves 90. The shown
    // number trails behind: its ones digit is still 9 after this loop.
    for (int i = 0; i < 60; ++i)
    {
        Touch(exit, player);
        exit->Step(0.1f);
    }
    EXPECT_EQ(9, exit->GetShownOnes());
    // 40 s without touches let the display catch up with the 90 missing arrivals, shown as 9 and
    // 0.
    for (int i = 0; i < 400; ++i)
        exit->Step(0.1f);
    EXPECT_EQ(90, exit->GetCountdown());
    EXPECT_EQ(0, exit->GetShownOnes());
    EXPECT_EQ(9, exit->GetShownTens());
}

TEST(LevelTimerModifierTest, AKillAddsItsTimeToALevelWithALimit)
{
    LevelObjectScene scene;
    const char* definition =
        "<Definition><LevelTimerModifierInfo><Params Time='5.5'/></LevelTimerModifierInfo></Definition>";
    LevelTimerModifier* modifier = scene.MakeLevelObject<LevelTimerModifier>(0.0f, 0.0f, definition);
    ASSERT_NE(nullptr, modifier->GetInfo());
    EXPECT_FLOAT_EQ(5.5f, modifier->GetInfo()->m_Time);

    struct Case
    {
        // A limit of -1 stands for no limit and must stay as it is. A real limit takes the time
        // with its sign, so 30 and -25 give 5.
        float limit, time, expected;
    } cases[] = {{30.0f, 5.5f, 35.5f}, {-1.0f, 5.5f, -1.0f}, {30.0f, 0.0f, 30.0f}, {30.0f, -25.0f, 5.0f}};
    for (const Case& c : cases)
    {
        scene.m_Level.SetTimeLimit(c.limit);
        // The time is written straight into the loaded record, so one modifier serves all the
        // cases; each Kill applies the current value again.
        modifier->GetInfo()->m_Time = c.time;
        modifier->Kill();
        EXPECT_FLOAT_EQ(c.expected, scene.m_Level.GetTimeLimit()) << c.limit << " + " << c.time;
    }

    // Without a level nothing changes and nothing breaks.
    scene.m_LevelServices.m_Level = nullptr;
    modifier->Kill();
    scene.m_LevelServices.m_Level = &scene.m_Level;

    // A record read without the element keeps "Time" 0.
    LevelTimerModifier* plain = scene.MakeLevelObject<LevelTimerModifier>(0.0f, 0.0f);
    EXPECT_EQ(0.0f, plain->GetInfo()->m_Time);
}

/// A level that counts its time-ups.
class TimeUpLevel : public RecordingLevel
{
public:
    // Replaces the level's own handling of a time-up with a count, so nothing else follows from
    // it.
    void OnTimeUp(World*) override { ++m_TimeUps; }
    int m_TimeUps = 0;
};

TEST(LevelTimerModifierTest, AShortenedLimitEndsTheLevelOnItsNextUpdateUnlessItIsGone)
{
    LevelObjectScene scene;
    TimeUpLevel level;
    // Kill reaches the level through the services, so this is the level whose limit changes,
    // although MakeLevelObject still refreshes and enters the modifier with the scene's own level.
    scene.m_LevelServices.m_Level = &level;
    LevelTimerModifier* modifier = scene.MakeLevelObject<LevelTimerModifier>(
        0.0f, 0.0f, "<Definition><LevelTimerModifierInfo><Params Time='-25'/></LevelTimerModifierInfo></Definition>");
    SetLevelClockRunning(true);
    struct Case
    {
        float limit;
        // With 10 s elapsed, 30 - 25 leaves a limit of 5 that has already passed, so the next
        // update reports one time-up. 20 - 25 gives -5, which counts as no limit, so none follows.
        int timeUps;
    } cases[] = {{30.0f, 1}, {20.0f, 0}};
    for (const Case& c : cases)
    {
        level.m_TimeUps = 0;
        level.SetElapsedTime(10.0f);
        level.SetTimeLimit(c.limit);
        modifier->Kill();
        level.AdvanceClock(nullptr, 0.01f);
        EXPECT_EQ(c.timeUps, level.m_TimeUps) << c.limit;
    }
    // The clock switch is not part of this scene, so it is turned off again for the tests that
    // follow. The services also get their own level back, because the local one is destroyed
    // before the scene.
    SetLevelClockRunning(false);
    scene.m_LevelServices.m_Level = &scene.m_Level;
}
}  // namespace
