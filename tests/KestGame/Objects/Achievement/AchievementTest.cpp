/*
 * Drives achievements with game events and checks how their conditions count, complete, reset and
 * describe themselves. Most tests take an achievement from a small XML element or build it in
 * code, send events through DispatchAchievementEvent and read back the remaining counts. Remaining
 * counts run down to zero, an achievement is complete when its conditions are, and the mission
 * name can show a count. The fixture registers the node types once per process and replaces the
 * level clock, so time moves only when a test sets s_Clock.
 */
#include "KestGame/Objects/Achievement/Achievement.h"
#include "KestGame/Objects/Achievement/ConditionKinds.h"

#include "KestGame/Objects/GameCharacter/GameCharacter.h"

#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestEngine/Base/Misc/KestDescriptiveXml.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "Support/KestEngineFixture.h"
#include "Support/KestFaultFileSystem.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

namespace
{
// The clock is installed as a plain function pointer, which cannot carry state, so the time lives
// here. AfterSetUp sets it back to 0 for each test.
float s_Clock = 0.0f;
float TestClock() { return s_Clock; }

class AchievementTest : public KestEngineFixture<KestTestGraphics, ::testing::Test, KestFaultFileSystem>
{
protected:
    void AfterSetUp() override
    {
        if (!AreEngineTypesRegistered())
            RegisterEngineTypes();
        // Registration is once a process: another test of the run may have done it already.
        if (!NodeTypeRegistry<KestNode>::Instance().Find(*Achievement::StaticType()))
        {
            EXPECT_TRUE(RegisterAchievementTypes());
        }
        // The condition kinds are checked on their own, since another test may have registered the
        // achievement types without them.
        if (!NodeTypeRegistry<Condition>::Instance().Find(*CharacterDeathCondition::StaticType()))
        {
            EXPECT_TRUE(RegisterConditionKinds());
        }
        // Whoever did the registration, both sets must be present now. One late type from each
        // stands for its set.
        ASSERT_NE(nullptr, NodeTypeRegistry<KestNode>::Instance().Find(*GeneratedAchievement::StaticType()));
        ASSERT_NE(nullptr, NodeTypeRegistry<Condition>::Instance().Find(*LevelScoreCondition::StaticType()));
        // The earlier clock is kept and put back in BeforeTearDown. Otherwise tests that run later
        // in the process would go on using the time of this file.
        m_PreviousClock = SetConditionLevelClock(&TestClock);
        s_Clock = 0.0f;
    }
    void BeforeTearDown() override { SetConditionLevelClock(m_PreviousClock); }

    /// Reads the achievement element of a descriptive document into a new achievement.
    template <class T = Achievement>
    KestStrongRef<T> ReadAchievement(const std::string& element)
    {
        Write("Missions.xml", "<KestXMLDescriptiveNodeFile Version=\"1\">\n" + element +
                                  "\n</KestXMLDescriptiveNodeFile>\n");
        // The node is flagged as heap owned before the strong reference takes it, which is what
        // Heap is for.
        KestStrongRef<T> achievement(Heap(new T()));
        DescriptiveXmlReader reader;
        // This cannot be a fatal assertion, because those return without a value and the function
        // returns the achievement. After a failed read the caller gets the achievement in whatever
        // state the reader left it.
        EXPECT_TRUE(reader.ReadFile("Missions.xml", FileLocationDocuments, achievement.Get()));
        return achievement;
    }
    // Marks a node created with new as managed and heap owned, and returns it so that the call can
    // be wrapped around the new expression. Used for nodes passed to a strong reference or to
    // AddCondition.
    template <class T>
    static T* Heap(T* node)
    {
        node->m_bManaged = true;
        node->m_bHeapOwned = true;
        return node;
    }
    // Returns the single condition of a class. A different number is recorded as a failure, but
    // the function goes on: it returns the first one if there are several and null if there is
    // none.
    template <class T>
    static T* Only(Achievement& achievement)
    {
        std::vector<T*> found = achievement.GetChildrenOfType<T>();
        EXPECT_EQ(1u, found.size());
        return found.empty() ? nullptr : found[0];
    }
    // Reports the death of a character by name. The name is the only field set, so the other
    // fields of the event keep their defaults.
    static void Kill(Achievement& achievement, const char* name)
    {
        CharacterDeathEvent event;
        event.characterName = KestStringRef(name);
        DispatchAchievementEvent(&achievement, event);
    }

    ConditionLevelClock m_PreviousClock = nullptr;
};

// A mission with one oddity per line: Arg0 names condition 501, whose remaining count fills the
// %d. Count and CountStored disagree, the kills require a level start first, the level start is
// consecutive but says it is not accumulative, and an unregistered class stands before a valid
// last condition.
const char* const kWolfMission =
    "<Achievement Name=\"Achievement\" Guid=\"12\" MissionCategory=\"Hunt\" MissionName=\"Shoot %d wolves\" "
    "Arg0=\"501\" GameCenterName=\"\" LevelSetType=\"Forest\">\n"
    " <Condition Name=\"CharacterDeathCondition\" Guid=\"501\" CountStored=\"3\" Count=\"1\" CharacterName=\"Wolf\">\n"
    "  <ConditionRequirement Name=\"ConditionRequirement\" Requirement=\"LevelStartCondition\" />\n"
    " </Condition>\n"
    " <Condition Name=\"LevelStartCondition\" Guid=\"502\" Consecutive=\"true\" Accumulative=\"false\" />\n"
    " <Condition Name=\"NoSuchCondition\" Guid=\"503\" />\n"
    " <Condition Name=\"LevelCompleteCondition\" Guid=\"504\" />\n"
    "</Achievement>";

TEST_F(AchievementTest, ReadsClassNamedChildrenUntilTheFirstUnknownOne)
{
    KestStrongRef<Achievement> mission = ReadAchievement(kWolfMission);
    Achievement& a = *mission;
    EXPECT_EQ(12u, a.GetGuid().code);
    EXPECT_STREQ("Hunt", a.GetMissionCategory());
    // The attribute is present but empty, and it reads as null.
    EXPECT_EQ(nullptr, a.GetGameCenterName());
    EXPECT_EQ(KestStringRef("Forest"), a.GetLevelSetType());
    // The unregistered class ends the conditions: the level-complete one after it is not read.
    EXPECT_EQ(2u, a.GetConditions().size());
    EXPECT_TRUE(a.GetChildrenOfType<LevelCompleteCondition>().empty());

    CharacterDeathCondition* kills = Only<CharacterDeathCondition>(a);
    LevelStartCondition* start = Only<LevelStartCondition>(a);
    ASSERT_TRUE(kills && start);
    // Count is read, then the read resets it to CountStored.
    EXPECT_EQ(3, kills->GetRemainingCount());
    EXPECT_EQ(3, kills->GetTargetCount());
    // The file does not give this attribute for the kills, so the default is not accumulative.
    EXPECT_FALSE(kills->IsAccumulative());
    // Consecutive forces Accumulative.
    EXPECT_TRUE(start->IsConsecutive());
    EXPECT_TRUE(start->IsAccumulative());
    EXPECT_EQ(kills, a.FindConditionByGuid(501));
    // The unregistered condition leaves no trace, so its Guid finds nothing.
    EXPECT_EQ(nullptr, a.FindConditionByGuid(503));
    ASSERT_EQ(1u, kills->GetRequirements().size());
    EXPECT_STREQ("LevelStartCondition", kills->GetRequirements()[0].GetRequirement());

    // The mission name shows the kills still to go.
    EXPECT_STREQ("Shoot 3 wolves", a.GetMissionName());
    EXPECT_FALSE(a.IsComplete());
}

TEST_F(AchievementTest, ChildrenWithoutAUsableNameEndTheirKind)
{
    // Four names that cannot make a condition: missing, empty, the bare base class, and a
    // registered class that is not a condition. Each must end the list in the same way.
    const char* const stoppers[] = {"", "Name=\"\"", "Name=\"Condition\"", "Name=\"Achievement\""};
    for (const char* stopper : stoppers)
    {
        KestStrongRef<Achievement> a = ReadAchievement(
            std::string("<Achievement Name=\"Achievement\">\n"
                        " <Condition Name=\"LevelStartCondition\" Guid=\"1\">\n"
                        "  <ConditionRequirement Name=\"ConditionRequirement\" Requirement=\"A\" />\n"
                        "  <ConditionRequirement Requirement=\"B\" />\n"
                        "  <ConditionRequirement Name=\"ConditionRequirement\" Requirement=\"C\" />\n"
                        " </Condition>\n"
                        " <Condition ") +
            stopper +
            " Guid=\"2\" />\n"
            " <Condition Name=\"LevelCompleteCondition\" Guid=\"3\" />\n"
            "</Achievement>");
        // Guid 3 comes after the stopper and is valid, yet it must not be read.
        ASSERT_EQ(1u, a->GetConditions().size()) << stopper;
        Condition* first = a->FindConditionByGuid(1);
        ASSERT_TRUE(first);
        // The same rule holds one level down. Requirement B has no name, so it ends the
        // requirements and C is dropped as well. The conditions themselves are not cut short by
        // that.
        ASSERT_EQ(1u, first->GetRequirements().size());
        EXPECT_STREQ("A", first->GetRequirements()[0].GetRequirement());
    }
}

TEST_F(AchievementTest, RequiredConditionsGateCountingAndTheNameFollowsTheCount)
{
    KestStrongRef<Achievement> mission = ReadAchievement(kWolfMission);
    Achievement& a = *mission;
    // Links each requirement to a condition of the named class within the same achievement, before
    // any event arrives. It returns false if one of them cannot be found.
    ASSERT_TRUE(a.ResolveRequirements());
    CharacterDeathCondition* kills = Only<CharacterDeathCondition>(a);

    Kill(a, "Wolf");  // the level-start condition is not complete yet
    EXPECT_EQ(3, kills->GetRemainingCount());

    // One level start completes the gate condition, and from then on kills are counted.
    LevelStartEvent start = {KestStringRef("Level1"), KestStringRef("Hunt"), "Forest"};
    DispatchAchievementEvent(&a, start);
    Kill(a, "Wolf");
    // A death with another name changes nothing, so only one of these two events counts: 3 - 1 =
    // 2.
    Kill(a, "Bear");
    EXPECT_EQ(2, kills->GetRemainingCount());
    EXPECT_STREQ("Shoot 2 wolves", a.GetMissionName());
    Kill(a, "Wolf");
    Kill(a, "Wolf");
    EXPECT_TRUE(kills->IsComplete());
    EXPECT_TRUE(a.IsComplete());
    // The name is formatted from the current count and so follows it down to 0.
    EXPECT_STREQ("Shoot 0 wolves", a.GetMissionName());

    Achievement broken;
    CharacterDeathCondition* orphan = Heap(new CharacterDeathCondition());
    // The achievement contains no LevelScoreCondition, so the requirement cannot be resolved and
    // the call reports it.
    orphan->AddRequirement("LevelScoreCondition");
    broken.AddCondition(orphan);
    EXPECT_FALSE(broken.ResolveRequirements());
}

TEST_F(AchievementTest, CountingCompletesAtZeroAndStaysThere)
{
    Achievement empty;
    // With no conditions there is nothing left to do, so the achievement is complete. The question
    // about accumulative conditions is answered with no for the same empty list.
    EXPECT_TRUE(empty.IsComplete());
    EXPECT_FALSE(empty.AreAllConditionsAccumulative());

    Achievement a;
    a.AddCharacterDeathCondition("Wolf", 3, false);
    CharacterDeathCondition* kills = Only<CharacterDeathCondition>(a);
    ASSERT_TRUE(kills);
    Kill(a, "Wolf");
    Kill(a, "Wolf");
    EXPECT_FALSE(a.IsComplete());
    Kill(a, "Wolf");
    EXPECT_TRUE(a.IsComplete());
    // A further decrement at zero must not take the count to -1 or undo the completion.
    kills->Decrement();
    EXPECT_EQ(0, kills->GetRemainingCount());
    EXPECT_TRUE(kills->IsComplete());
    // The completion is cached until it is cleared.
    kills->Reset();
    EXPECT_TRUE(a.IsComplete());
    // Clearing the flag makes the next IsComplete look at the conditions again, and the reset one
    // is open.
    a.SetComplete(false);
    EXPECT_FALSE(a.IsComplete());
}

TEST_F(AchievementTest, AttemptsResetSnapshotAndRestoreByKind)
{
    // Three achievements with the same goal of 4 kills and different reset rules: plain,
    // accumulative and consecutive. The helper has no parameter for the last kind, so that one is
    // read from XML.
    Achievement a;
    a.AddCharacterDeathCondition("Wolf", 4, false);
    Condition* plain = a.GetConditions().begin()->second.Get();
    Achievement b;
    b.AddCharacterDeathCondition("Wolf", 4, true);
    Condition* accumulative = b.GetConditions().begin()->second.Get();
    KestStrongRef<Achievement> c = ReadAchievement(
        "<Achievement Name=\"Achievement\" Guid=\"3\">\n"
        " <Condition Name=\"CharacterDeathCondition\" CountStored=\"4\" Consecutive=\"true\" CharacterName=\"Wolf\" />\n"
        "</Achievement>");
    Condition* consecutive = c->GetConditions().begin()->second.Get();
    Achievement* all[3] = {&a, &b, c.Get()};

    // First attempt: the snapshot is taken at 4, and two kills bring the remaining count to 2 for
    // each of the three.
    for (Achievement* x : all)
    {
        x->ResetForAttempt();
        x->OpenAttempt();
        Kill(*x, "Wolf");
        Kill(*x, "Wolf");
    }
    // Second attempt: the reset judges the one before it. The plain count goes back to 4, while
    // the other two keep their 2 because progress was made. The new snapshots are taken after the
    // reset.
    for (Achievement* x : all)
    {
        x->ResetForAttempt();
        x->OpenAttempt();
    }
    EXPECT_EQ(4, plain->GetRemainingCount());
    EXPECT_EQ(2, accumulative->GetRemainingCount());
    EXPECT_EQ(2, consecutive->GetRemainingCount());
    // Only progress that outlives an attempt is worth saving, which here is the case for the
    // accumulative achievement and not for the plain one.
    EXPECT_TRUE(b.HasProgressToSave());
    EXPECT_FALSE(a.HasProgressToSave());

    // A level without progress restarts only the consecutive condition.
    for (Achievement* x : all)
    {
        x->ResetForAttempt();
        x->OpenAttempt();
    }
    EXPECT_EQ(2, accumulative->GetRemainingCount());
    // No kills came between the second and the third attempt, so the consecutive condition starts
    // again at 4. The accumulative one does not mind the pause.
    EXPECT_EQ(4, consecutive->GetRemainingCount());

    // An abandoned attempt goes back to the snapshot, completion included.
    Kill(b, "Wolf");
    Kill(b, "Wolf");
    EXPECT_TRUE(b.IsComplete());
    // The snapshot of this attempt was taken at 2, so the two kills are undone and the cached
    // completion is cleared along with them.
    b.RestoreToSnapshot();
    EXPECT_FALSE(b.IsComplete());
    EXPECT_EQ(2, accumulative->GetRemainingCount());
    // Progress is measured from the snapshot and not from the original goal: at 2 of 2 remaining
    // it is 0.
    EXPECT_FLOAT_EQ(0.0f, accumulative->GetProgress());
    Kill(b, "Wolf");
    // One kill of the two left at the snapshot: (2 - 1) / 2 = 0.5.
    EXPECT_FLOAT_EQ(0.5f, accumulative->GetProgress());
}

TEST_F(AchievementTest, IconsThatNameNoFileStayEmpty)
{
    KestStrongRef<Achievement> a = ReadAchievement(
        "<Achievement Name=\"Achievement\">\n"
        " <Condition Name=\"LevelCompleteCondition\" IconSceneGraphFileName=\"UI/NoSuchIcon.xml\" />\n"
        " <Condition Name=\"CharacterDeathCondition\" CharacterName=\"Unknown\" />\n"
        "</Achievement>");
    LevelCompleteCondition* complete = Only<LevelCompleteCondition>(*a);
    CharacterDeathCondition* deaths = Only<CharacterDeathCondition>(*a);
    ASSERT_TRUE(complete && deaths);
    // The path is returned as the data gives it. Whether the file exists matters only when the
    // icon itself is needed.
    EXPECT_STREQ("UI/NoSuchIcon.xml", complete->GetIconPath());
    // Without a character catalogue entry there is neither a description nor an icon path.
    EXPECT_EQ(nullptr, deaths->GetDescription());
    EXPECT_EQ(nullptr, deaths->GetIconPath());
    // Activating with an icon file that does not exist, or with no path at all, must leave the
    // icon null and not fail.
    a->Activate();
    EXPECT_EQ(nullptr, complete->GetIcon());
    EXPECT_EQ(nullptr, deaths->GetIcon());
    // Deactivating must cope with icons that were never loaded.
    a->Deactivate();
    EXPECT_EQ(nullptr, complete->GetIcon());
}

TEST_F(AchievementTest, ProgressWithASnapshotOfZeroIsZero)
{
    Achievement a;
    a.AddCharacterDeathCondition("Wolf", 1, true);
    Condition* condition = a.GetConditions().begin()->second.Get();
    // The kill comes before the attempt is opened, so the snapshot is taken at 0. Dividing by it
    // would give 0 / 0, and the result has to be 0 instead of NaN.
    Kill(a, "Wolf");
    a.OpenAttempt();
    ASSERT_EQ(0, condition->GetSnapshotCount());
    EXPECT_EQ(0.0f, condition->GetProgress());
    EXPECT_FALSE(std::isnan(condition->GetProgress()));
}

TEST_F(AchievementTest, MissionNamesFormatOnlyIntegersOfTheArgumentsSet)
{
    struct Case
    {
        const char* format;
        int count;
        const char* expected;
    };
    const int32_t values[3] = {7, 8, 9};
    // The count says how many of the values may be used. With a count of 1, "%d of %d" fills the
    // first place and leaves the second as text. Width and zero padding work, so 8 in "%05d"
    // becomes 00008, and "%%" becomes one percent sign. Formats that would take something other
    // than an integer, or an extra argument as "%.*d" does, stay as they are.
    const Case cases[] = {
        {"Shoot %d wolves", 1, "Shoot 7 wolves"},
        {"%d of %d", 1, "7 of %d"},
        {"%d of %d, %i", 3, "7 of 8, 9"},
        {"%s and %n %p", 3, "%s and %n %p"},
        {"100%% sure: %3d", 1, "100% sure:   7"},
        {"%ld %05d", 2, "7 00008"},
        {"%999999999d", 1, "%999999999d"},
        {"ends with %", 1, "ends with %"},
        {"%.*d", 1, "%.*d"},
        {"plain", 0, "plain"},
    };
    for (const Case& c : cases)
    {
        std::string out;
        FormatMissionName(&out, c.format, values, c.count);
        // This case is checked by length and not by its exact text. A width taken literally would
        // ask for a string of almost a gigabyte.
        if (std::string(c.format) == "%999999999d")
        {
            // The width is bounded, the value still shows.
            EXPECT_LT(out.size(), 128u) << c.format;
            continue;
        }
        EXPECT_EQ(c.expected, out) << c.format;
    }

    // Without Arg0 the text is shown as it stands; with it the data's "%s" is not a format.
    KestStrongRef<Achievement> plain = ReadAchievement(
        "<Achievement Name=\"Achievement\" MissionName=\"Shoot %d wolves %s\" Arg0=\"77\">\n"
        " <Condition Name=\"CharacterDeathCondition\" Guid=\"5\" CountStored=\"2\" CharacterName=\"Wolf\" />\n"
        "</Achievement>");
    // No condition has Guid 77, so the argument has no condition behind it and the name is left
    // unformatted, %d included.
    EXPECT_EQ(nullptr, plain->GetArgumentCondition(0));
    EXPECT_STREQ("Shoot %d wolves %s", plain->GetMissionName());
    plain->SetArgument(0, "5");
    // Setting the argument stores a Guid as text, and resolving then looks up the condition. Guid
    // 5 has a count of 2, which fills the %d.
    plain->ResolveArguments();
    EXPECT_STREQ("Shoot 2 wolves %s", plain->GetMissionName());
}

TEST_F(AchievementTest, CharacterDeathsWithinATimeWindow)
{
    struct Case
    {
        float times[3];
        bool complete;
    };
    // The window is 10 seconds and three kills are needed. In the first case they span 9 seconds
    // and count. In the second they span 15, and even the last two are 11 seconds apart.
    const Case cases[] = {{{0.0f, 4.0f, 9.0f}, true}, {{0.0f, 4.0f, 15.0f}, false}};
    for (const Case& c : cases)
    {
        Achievement a;
        // Set up by hand, because AddCharacterDeathCondition has no parameter for the time window.
        CharacterDeathCondition* kills = Heap(new CharacterDeathCondition());
        kills->Setup(3, false, "Wolf", 10.0f);
        a.AddCondition(kills);
        for (float t : c.times)
        {
            // The clock is set before the kill, as the condition asks for the time while it
            // handles the event.
            s_Clock = t;
            Kill(a, "Wolf");
        }
        EXPECT_EQ(c.complete, kills->IsComplete()) << c.times[2];
        // The kills do not count one by one here. If the window is missed, the remaining count is
        // still the full 3, and if it is met it is 0.
        EXPECT_EQ(c.complete ? 0 : 3, kills->GetRemainingCount());
    }

    Achievement unnamed;
    // An empty name is no wildcard: it matches neither a named character nor one whose name is
    // empty as well.
    unnamed.AddCharacterDeathCondition("", 1, false);
    Kill(unnamed, "");
    Kill(unnamed, "Wolf");
    EXPECT_FALSE(unnamed.IsComplete());
}

TEST_F(AchievementTest, ScoreCompleteStartAndUpgradeKindsMatchTheirEvents)
{
    Achievement score;
    LevelScoreCondition* scoreCondition = static_cast<LevelScoreCondition*>(score.AddLevelScoreCondition(1000, 80));
    // Score and accuracy must both be reached in the same event. Here 1200 beats 1000, but 79.5
    // stays below 80.
    DispatchAchievementEvent(&score, LevelScoreEvent{1200, 79.5f});
    EXPECT_FALSE(score.IsComplete());
    // Progress is the mean of the two ratios, and a ratio above 1 is not capped: (1.2 + 0.99375) /
    // 2 is about 1.097, although the condition is still open.
    EXPECT_NEAR((1.2f + 79.5f / 80.0f) / 2.0f, scoreCondition->GetProgress(), 1e-5f);
    // Reaching both limits exactly is enough.
    DispatchAchievementEvent(&score, LevelScoreEvent{1000, 80.0f});
    EXPECT_TRUE(score.IsComplete());
    EXPECT_EQ(80, scoreCondition->GetCountedAccuracy());
    EXPECT_STREQ("UI/Icons/ScoreContractIcon.xml", scoreCondition->GetIconPath());

    KestStrongRef<Achievement> kinds = ReadAchievement(
        "<Achievement Name=\"Achievement\">\n"
        " <Condition Name=\"LevelCompleteCondition\" CountStored=\"2\" />\n"
        " <Condition Name=\"LevelStartCondition\" CountStored=\"2\" LevelType=\"Hunt\" />\n"
        " <Condition Name=\"WeaponUpgradeCondition\" WeaponIdentifier=\"Rifle\" IsFullyUpgraded=\"true\" />\n"
        " <Condition Name=\"CollectablePickupCondition\" />\n"
        " <Condition Name=\"GameObjectDestroyCondition\" />\n"
        "</Achievement>");
    Achievement& k = *kinds;
    ASSERT_EQ(5u, k.GetConditions().size());
    // The condition sets no limits of its own, so even extreme event values count. Two events are
    // needed because CountStored is 2.
    DispatchAchievementEvent(&k, LevelCompleteEvent{-1.0f, FLT_MAX});
    DispatchAchievementEvent(&k, LevelCompleteEvent{0.0f, 12.0f});
    EXPECT_TRUE(Only<LevelCompleteCondition>(k)->IsComplete());

    DispatchAchievementEvent(&k, LevelStartEvent{KestStringRef("A"), KestStringRef("Hunt"), "Forest"});
    DispatchAchievementEvent(&k, LevelStartEvent{KestStringRef("B"), KestStringRef("Race"), "Forest"});
    // The first start is a Hunt and counts, the second is a Race and does not, so one is left. The
    // level name and the level set are not part of this condition.
    EXPECT_EQ(1, Only<LevelStartCondition>(k)->GetRemainingCount());
    DispatchAchievementEvent(&k, LevelStartEvent{KestStringRef("B"), KestStringRef("Hunt"), "Desert"});
    EXPECT_TRUE(Only<LevelStartCondition>(k)->IsComplete());

    // Each of these two events misses one half of the condition: the right weapon not fully
    // upgraded, then a full upgrade of another weapon.
    DispatchAchievementEvent(&k, WeaponUpgradeEvent{KestStringRef("Rifle"), false});
    DispatchAchievementEvent(&k, WeaponUpgradeEvent{KestStringRef("Pistol"), true});
    EXPECT_FALSE(Only<WeaponUpgradeCondition>(k)->IsComplete());
    DispatchAchievementEvent(&k, WeaponUpgradeEvent{KestStringRef("Rifle"), true});
    EXPECT_TRUE(Only<WeaponUpgradeCondition>(k)->IsComplete());

    Achievement built;
    LevelStartCondition* byType = Heap(new LevelStartCondition());
    // The setup names both a level and a level type. The event below has the type "Hunt" but a
    // different level, and it still completes the condition, so the type decides.
    byType->Setup(false, true, "", "Level7", "Hunt");
    built.AddCondition(byType);
    DispatchAchievementEvent(&built, LevelStartEvent{KestStringRef("Level2"), KestStringRef("Hunt"), "Desert"});
    EXPECT_TRUE(built.IsComplete());

    // An empty collectable type matches nothing; an empty object type matches every object.
    DispatchAchievementEvent(&k, CollectablePickupEvent{KestStringRef("Coin")});
    EXPECT_FALSE(Only<CollectablePickupCondition>(k)->IsComplete());
    DispatchAchievementEvent(&k, GameObjectDestroyEvent{KestStringRef("Crate")});
    EXPECT_TRUE(Only<GameObjectDestroyCondition>(k)->IsComplete());
}

TEST_F(AchievementTest, ProjectileHitsBetweenThePlayerAndOthers)
{
    KestStrongRef<GameCharacter> player(Heap(new GameCharacter()));
    // The category bits tell characters from other objects. The wolf gets the same bits, while the
    // crate gets those of terrain and is treated as an object.
    player->SetCategoryBits(kCategoryCharacter);
    player->SetInstanceName("Hunter");
    player->SetPlayer(true);
    KestStrongRef<GameCharacter> wolf(Heap(new GameCharacter()));
    wolf->SetCategoryBits(kCategoryCharacter);
    wolf->SetInstanceName("Wolf");
    KestStrongRef<GameObject> crate(Heap(new GameObject()));
    crate->SetCategoryBits(kCategoryTerrain);

    struct Case
    {
        const char* attributes;
        GameObject* owner;
        GameObject* hit;
        float distance;
        int bounces;
        bool counts;
    };
    // A distance of 100 and 2 bounces serve as upper or lower bounds, depending on who shoots
    // whom.
    const char* const limits = "ProjectileDistanceTravelled=\"100\" ProjectileBounceCount=\"2\" ";
    // Kept in a named string because the table stores its c_str() pointer, which has to stay valid
    // until the loop is done.
    const std::string ownerIsPlayer = std::string("PlayerIsOwner=\"true\" ") + limits;
    // With the player hit, a distance of 50 and 1 bounce lie within 100 and 2 and count, while
    // 150, or 3 bounces, is too much. With the player as owner and a character hit, 150 and 2
    // bounces count and 50 is too short. The last case has no owner at all and must not count.
    const Case cases[] = {
        // The player is hit: the limits are maxima.
        {limits, wolf.Get(), player.Get(), 50.0f, 1, true},
        {limits, wolf.Get(), player.Get(), 150.0f, 1, false},
        {limits, wolf.Get(), player.Get(), 50.0f, 3, false},
        {limits, player.Get(), wolf.Get(), 50.0f, 1, false},
        // Here the owner name is compared with the hit player's name, as the mission data expects.
        {"ProjectileOwnerName=\"Hunter\" ProjectileDistanceTravelled=\"100\"", wolf.Get(), player.Get(), 5.0f, 0, true},
        {"ProjectileOwnerName=\"Wolf\" ProjectileDistanceTravelled=\"100\"", wolf.Get(), player.Get(), 5.0f, 0, false},
        {"ProjectileName=\"Bullet\" ProjectileDistanceTravelled=\"100\"", wolf.Get(), player.Get(), 5.0f, 0, false},
        // The player shoots a character: the limits are minima.
        {ownerIsPlayer.c_str(), player.Get(), wolf.Get(), 150.0f, 2, true},
        {ownerIsPlayer.c_str(), player.Get(), wolf.Get(), 50.0f, 2, false},
        {ownerIsPlayer.c_str(), wolf.Get(), player.Get(), 150.0f, 2, false},
        // The player shoots an object: maxima, and a named object never matches.
        {ownerIsPlayer.c_str(), player.Get(), crate.Get(), 50.0f, 0, true},
        {"PlayerIsOwner=\"true\" CollisionObjectName=\"Crate\" ProjectileDistanceTravelled=\"100\"", player.Get(),
         crate.Get(), 50.0f, 0, false},
        {"PlayerIsOwner=\"true\" HitSelf=\"true\" ProjectileDistanceTravelled=\"100\"", player.Get(), crate.Get(),
         50.0f, 0, false},
        // The player hits itself.
        {"PlayerIsOwner=\"true\" HitSelf=\"true\" ProjectileDistanceTravelled=\"100\"", player.Get(),
         player.Get(), 50.0f, 0, true},
        {limits, nullptr, player.Get(), 0.0f, 0, false},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        // A new achievement for each case, because a completed one stays complete and would hide
        // the result of the next.
        KestStrongRef<Achievement> a = ReadAchievement(std::string("<Achievement Name=\"Achievement\">\n"
                                                                   " <Condition Name=\"ProjectileHitCondition\" ") +
                                                       c.attributes + " />\n</Achievement>");
        ASSERT_EQ(1u, a->GetConditions().size());
        // The projectile is always an "Arrow", which is why the case that asks for "Bullet" does
        // not count.
        ProjectileHitEvent event = {c.owner, c.hit, KestStringRef("Arrow"), c.distance, c.bounces};
        DispatchAchievementEvent(a.Get(), event);
        // The index goes into the message, since many cases share the same attribute text and
        // could not be told apart by it.
        EXPECT_EQ(c.counts, a->IsComplete()) << "case " << index;
        ++index;
    }
}

TEST_F(AchievementTest, KindsOfOtherGamesAreReadButNeverCount)
{
    KestStrongRef<Achievement> other = ReadAchievement(
        "<Achievement Name=\"Achievement\">\n"
        " <Condition Name=\"StartRaceCondition\" Theme=\"1\" LevelSet=\"Hills\" Vehicle=\"Kart\" />\n"
        " <Condition Name=\"FinishRaceCondition\" RequirePosition=\"1\" />\n"
        " <Condition Name=\"LevelSetCompleteCondition\" />\n"
        " <Condition Name=\"MaxVehicleSpeedCondition\" RequireSpeed=\"20\" />\n"
        " <Condition Name=\"LevelDistanceCondition\" RequiredDistance=\"100\" />\n"
        " <Condition Name=\"DestructibleBlockBreakCondition\" RequiresMegaSmash=\"true\" />\n"
        "</Achievement>");
    // The six classes are registered, so none of them ends the list as an unknown class would.
    ASSERT_EQ(6u, other->GetConditions().size());
    DispatchAchievementEvent(other.Get(), LevelCompleteEvent{100.0f, 0.0f});
    DispatchAchievementEvent(other.Get(), GameObjectDestroyEvent{KestStringRef("Block")});
    DispatchAchievementEvent(other.Get(), LevelStartEvent{KestStringRef("A"), KestStringRef("Race"), "Hills"});
    // Each condition still has its default count of 1 after events that resemble its subject, so
    // missions using these kinds load but cannot be finished through them.
    for (const auto& entry : other->GetConditions())
        EXPECT_EQ(1, entry.second->GetRemainingCount());
    EXPECT_FALSE(other->IsComplete());
}

TEST_F(AchievementTest, WrittenAchievementsReadBackWithTheirConditions)
{
    KestStrongRef<Achievement> mission = ReadAchievement(kWolfMission);
    DescriptiveXmlWriter writer;
    ASSERT_TRUE(writer.Open("Out.xml", FileLocationDocuments));
    writer.WriteNode("Achievement", mission.Get());
    // Closed and checked before the file is read again, so a failed write is not mistaken for a
    // reading fault.
    ASSERT_TRUE(writer.Close());

    KestStrongRef<Achievement> back(Heap(new Achievement()));
    DescriptiveXmlReader reader;
    ASSERT_TRUE(reader.ReadFile("Out.xml", FileLocationDocuments, back.Get()));
    EXPECT_EQ(12u, back->GetGuid().code);
    // Two conditions and not four: the first read had already stopped at the unregistered class,
    // so the rest was never written.
    ASSERT_EQ(2u, back->GetConditions().size());
    CharacterDeathCondition* kills = Only<CharacterDeathCondition>(*back);
    ASSERT_TRUE(kills);
    EXPECT_STREQ("Wolf", kills->GetCharacterName());
    EXPECT_EQ(501u, kills->GetGuid().code);
    ASSERT_EQ(1u, kills->GetRequirements().size());
    EXPECT_STREQ("LevelStartCondition", kills->GetRequirements()[0].GetRequirement());
    EXPECT_TRUE(Only<LevelStartCondition>(*back)->IsConsecutive());
    // For this text the mission name, Arg0, the Guid of the kills and their count must all have
    // survived, and the argument must have been resolved after reading.
    EXPECT_STREQ("Shoot 3 wolves", back->GetMissionName());
}

TEST_F(AchievementTest, GeneratedAchievementsUseUpTheirNumber)
{
    KestStrongRef<GeneratedAchievement> contract = ReadAchievement<GeneratedAchievement>(
        "<GeneratedAchievement Name=\"GeneratedAchievement\" Guid=\"9\" Number=\"2\" />");
    GeneratedAchievement& g = *contract;
    EXPECT_TRUE(g.IsGenerated());
    EXPECT_EQ(2, g.GetNumber());
    ASSERT_TRUE(g.IsComplete());  // no conditions
    // Loading a generated achievement that is already complete uses up one of its two uses. With
    // no conditions this one is complete from the start.
    g.OnLoaded();
    EXPECT_EQ(1, g.GetNumber());
    EXPECT_TRUE(g.HasUsesLeft());
    // Finding it complete takes one use as well, which brings the number to 0.
    g.OnFoundComplete();
    EXPECT_EQ(0, g.GetNumber());
    EXPECT_FALSE(g.HasUsesLeft());
    g.OnLoaded();
    // The number stops at 0. It must not reach -1, because that value means unlimited.
    EXPECT_EQ(0, g.GetNumber());

    GeneratedAchievement unlimited;
    EXPECT_EQ(-1, unlimited.GetNumber());
    // Consuming a use of an unlimited achievement must not make it run out.
    unlimited.ConsumeUse();
    EXPECT_TRUE(unlimited.HasUsesLeft());
}

// The draw u, from 0 up to but not including 1, scales the amount between 75% and 125%. The result
// is rounded to the nearest ten and then multiplied by 0.75. The order matters: rounding last
// would turn the 97.5 below into a multiple of ten.
TEST_F(AchievementTest, RandomisedAmountsRoundToTensBeforeTheQuarterOff)
{
    // The amount takes the next draw of the engine's shared generator.
    KestRandom::Seed(0x123456789ull);
    // The same seed is set twice, so the draw taken here equals the one RandomiseAmount makes for
    // itself, and both paths can be compared.
    const float u = KestRandom::NextFloat();
    KestRandom::Seed(0x123456789ull);
    EXPECT_FLOAT_EQ(GeneratedAchievement::RandomiseAmountWith(100, u), GeneratedAchievement::RandomiseAmount(100));
    // The state has moved away from the seed, so the amount did take its number from the shared
    // generator.
    EXPECT_NE(0x123456789ull, KestRandom::GetState());

    // 75 has a remainder of exactly 5, which rounds up to 80.
    EXPECT_FLOAT_EQ(60.0f, GeneratedAchievement::RandomiseAmountWith(100, 0.0f));
    // The largest float below 1 gives an amount of 125. Its remainder of 5 rounds up to 130, and
    // 130 * 0.75 = 97.5 is the highest result for 100.
    EXPECT_FLOAT_EQ(97.5f, GeneratedAchievement::RandomiseAmountWith(100, std::nextafter(1.0f, 0.0f)));
    EXPECT_FLOAT_EQ(90.0f, GeneratedAchievement::RandomiseAmountWith(100, 0.9998f));  // 124.99 → 120
    EXPECT_FLOAT_EQ(75.0f, GeneratedAchievement::RandomiseAmountWith(100, 0.5f));     // 100 stays
}
} // namespace
