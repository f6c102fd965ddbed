// The hunt's mission nodes read from mission files, and the two hunt events walked over the
// live groups of the hunt's mission manager in a running game.
#include "HuntMissionTestSupport.h"

#include "HuntGame/Manager/DabbetHunterLevelLinks.h"

#include "KestEngine/Base/Misc/KestDescriptiveXml.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

namespace
{
// The level time the hit conditions see during these tests. A test sets it by hand before a hit,
// so the distance between two hits is exact and does not depend on how fast the test runs.
float s_Clock = 0.0f;
float TestClock() { return s_Clock; }

class DabbetHunterMissionsTest : public HuntMissionFixture
{
protected:
    // The base set-up runs first. The clock is swapped after it, and BeforeTearDown undoes the two
    // in the opposite order.
    void AfterSetUp() override
    {
        HuntMissionFixture::AfterSetUp();
        // The call answers the clock it replaces. It is kept so that the tear-down can put it back
        // and later tests do not read s_Clock through TestClock.
        m_PreviousClock = SetConditionLevelClock(&TestClock);
        // s_Clock is shared by the whole file and keeps its last value, for example 2.9 after the
        // window test, so every test starts it at zero again.
        s_Clock = 0.0f;
    }
    void BeforeTearDown() override
    {
        SetConditionLevelClock(m_PreviousClock);
        HuntMissionFixture::BeforeTearDown();
    }
    /// Loads the table and answers the first achievement of the group.
    Achievement* LoadFirst(const std::string& table, const char* group)
    {
        // The table file is overwritten by each call, so a test can load one table after another,
        // as the weapon icon cases do. Fetch the mission again after each load.
        Write("Missions/Missions.xml", table);
        // An EXPECT, since gtest's ASSERT macros need a function that returns void. A failed load
        // therefore runs on, and callers check the returned mission themselves.
        EXPECT_TRUE(Missions()->Load());
        AchievementGroup* found = Missions()->FindGroup(group);
        return found ? found->GetAchievement(0) : nullptr;
    }
    // Answers null when the mission has no child of the type. The callers below use the result
    // directly, so their mission must hold such a condition.
    template <class T>
    static T* First(Achievement* achievement)
    {
        std::vector<T*> found = achievement->GetChildrenOfType<T>();
        return found.empty() ? nullptr : found[0];
    }
    // Builds a hit to hand straight to a condition's OnHit, without a manager or a loaded table.
    // The kind goes through TypeName, as it does for the hits the tests report through the
    // manager.
    static ShootingGalleryHit Hit(const char* type, bool bullseye)
    {
        ShootingGalleryHit hit;
        hit.bullseye = bullseye;
        hit.targetType = TypeName(type);
        return hit;
    }

    ConditionLevelClock m_PreviousClock = nullptr;
};

// A condition node that still needs three hits. The attributes are pasted in as they stand, so
// they must already be valid XML with their values quoted.
std::string HitCondition(const char* attributes)
{
    return std::string("<Condition Name=\"ShootingGalleryTargetHitCondition\" Guid=\"7\" CountStored=\"3\" Count=\"3\" ") +
           attributes + " />";
}

TEST_F(DabbetHunterMissionsTest, HitsWithinAWindowCountOnlyAsAFullSetInsideIt)
{
    struct Case
    {
        std::vector<float> times;
        bool complete;
    };
    // With a window of 2 s, the hit at 0.0 still counts at 2.0 but not at 2.5. At 2.9 the window
    // reaches back to 0.9, so the hits at 1.0, 2.5 and 2.9 make a full set.
    const Case cases[] = {
        {{0.0f, 1.0f, 2.0f}, true},        // the first hit exactly 2 s old stays in the window
        {{0.0f, 1.0f, 2.5f}, false},       // the first hit has left the window
        {{0.0f, 1.0f, 2.5f, 2.9f}, true},  // a fourth hit completes the set again
    };
    for (const Case& c : cases)
    {
        // A new condition for each case, since the clock jumps back to 0.0 here and hits kept from
        // the case before would carry later times.
        ShootingGalleryTargetHitCondition condition;
        condition.Init(3, false, "", false, 2.0f);
        for (size_t i = 0; i < c.times.size(); ++i)
        {
            s_Clock = c.times[i];
            condition.OnHit(Hit("Target", false));
            // The hits before the last must leave the condition open. In the third case this
            // includes the third hit, at 2.5, which comes too late for the one at 0.0.
            if (i + 1 < c.times.size())
            {
                EXPECT_FALSE(condition.IsComplete());
            }
        }
        EXPECT_EQ(c.complete, condition.IsComplete()) << c.times.size() << " hits, last at " << c.times.back();
        // The remaining count does not show a partial set. In the second case two hits, at 1.0 and
        // 2.5, are still inside the window, yet the answer is 3 and not 1.
        EXPECT_EQ(c.complete ? 0 : 3, condition.GetRemainingCount());
    }

    // A reset empties the window: two old hits and one new one do not complete.
    ShootingGalleryTargetHitCondition condition;
    condition.Init(3, false, "", false, 2.0f);
    // The clock still stands at 2.9 from the last case, so these hits all share one time. Without
    // the reset the third would complete the set, which leaves the reset as the one cause of the
    // result.
    condition.OnHit(Hit("Target", false));
    condition.OnHit(Hit("Target", false));
    condition.Reset();
    condition.OnHit(Hit("Target", false));
    EXPECT_FALSE(condition.IsComplete());
}

TEST_F(DabbetHunterMissionsTest, TargetKindBullseyeAndIconsFollowTheCondition)
{
    ShootingGalleryTargetHitCondition any;
    // With a window of FLT_MAX no hit can grow too old, so time plays no part in this test.
    any.Init(2, false, "", false, FLT_MAX);
    any.OnHit(Hit("Granny", false));
    any.OnHit(Hit("Buck", false));
    EXPECT_TRUE(any.IsComplete());
    EXPECT_EQ(nullptr, any.GetIconPath());

    ShootingGalleryTargetHitCondition bullseyes;
    // One hit is enough here, so a wrongly accepted hit would show at once. The first two hits
    // each meet half of the demand: the right kind without a bullseye, then a bullseye on the
    // wrong kind.
    bullseyes.Init(1, false, "Target", true, FLT_MAX);
    bullseyes.OnHit(Hit("Target", false));
    bullseyes.OnHit(Hit("Buck", true));
    EXPECT_FALSE(bullseyes.IsComplete());
    bullseyes.OnHit(Hit("Target", true));
    EXPECT_TRUE(bullseyes.IsComplete());
    EXPECT_STREQ("UI/Icons/BullseyeContractIcon.xml", bullseyes.GetIconPath());

    ShootingGalleryTargetHitCondition buck;
    // This condition asks for a bullseye too, yet its icon comes from the Buck folder and not from
    // the shared bullseye icon that the Target condition gets.
    buck.Init(1, false, "Buck", true, FLT_MAX);
    EXPECT_STREQ("Components/Common/Target/Buck/ContractIconResource.xml", buck.GetIconPath());
    // A file name set by hand wins over the path worked out from the target kind.
    buck.SetIconSceneGraphFileName("UI/Own.xml");
    EXPECT_STREQ("UI/Own.xml", buck.GetIconPath());
}

TEST_F(DabbetHunterMissionsTest, DisplayNameComesFromTheFirstDefinitionFileThatExists)
{
    const auto definition = [](const char* name) {
        return std::string("<Definition><DabbetHunterShootingGalleryTargetInfo><Params DisplayName=\"") + name +
               "\" /></DabbetHunterShootingGalleryTargetInfo></Definition>";
    };
    // The folders fix the search order: Definition.xml, then DefinitionLeft.xml, then
    // DefinitionRight.xml. Both holds the first two and must answer "Plain", Sides holds the last
    // two and must answer "Left", and Right falls through to the third.
    Write("Components/Common/Target/Both/Definition.xml", definition("Plain"));
    Write("Components/Common/Target/Both/DefinitionLeft.xml", definition("Left"));
    Write("Components/Common/Target/Sides/DefinitionLeft.xml", definition("Left"));
    Write("Components/Common/Target/Sides/DefinitionRight.xml", definition("Right"));
    Write("Components/Common/Target/Right/DefinitionRight.xml", definition("Right only"));
    // A definition that is there but carries no name gives a null description, the same as a
    // folder that does not exist. There are no side files here, so the case covers a lone nameless
    // definition.
    Write("Components/Common/Target/NoParams/Definition.xml", "<Definition />");
    const struct
    {
        const char* dirName;
        const char* displayName;
    } cases[] = {{"Both", "Plain"}, {"Sides", "Left"}, {"Right", "Right only"}, {"NoParams", nullptr},
                 {"Missing", nullptr}};
    for (const auto& c : cases)
    {
        ShootingGalleryTargetHitCondition condition;
        condition.Init(1, false, c.dirName, false, FLT_MAX);
        if (c.displayName)
            EXPECT_STREQ(c.displayName, condition.GetDescription()) << c.dirName;
        else
            EXPECT_EQ(nullptr, condition.GetDescription()) << c.dirName;
        // The hit test uses the folder's type with or without a definition.
        condition.OnHit(Hit(c.dirName, false));
        EXPECT_TRUE(condition.IsComplete()) << c.dirName;
    }
}

TEST_F(DabbetHunterMissionsTest, WeaponIconsPreferTheStatAskedForThenTheCategory)
{
    // The rows fix the order of preference: damage, cartridge size, fire delay, cartridge change
    // time, then the category. The second to fourth rows each drop the stat that won the row
    // before, so the next in line has to show. A category without an icon of its own answers null.
    const struct
    {
        const char* attributes;
        const char* icon;
    } cases[] = {
        {"WeaponCategory=\"Shotgun\" DamageAmount=\"5\" CartridgeSize=\"3\" FireDelay=\"0.5\"",
         "UI/Achievement/Icons/Damage.xml"},
        {"WeaponCategory=\"Shotgun\" CartridgeSize=\"3\" FireDelay=\"0.5\"", "UI/Achievement/Icons/Ammo.xml"},
        {"WeaponCategory=\"Shotgun\" FireDelay=\"0.5\" CartridgeChangeTime=\"1\"", "UI/Achievement/Icons/FireRate.xml"},
        {"WeaponCategory=\"Shotgun\" CartridgeChangeTime=\"1\"", "UI/Achievement/Icons/Reload.xml"},
        {"WeaponCategory=\"Machine Gun\"", "UI/Achievement/Icons/MachineGun.xml"},
        {"WeaponCategory=\"Projectile\"", "UI/Achievement/Icons/Projectile.xml"},
        {"WeaponCategory=\"Sniper Rifle\"", "UI/Achievement/Icons/SniperRifle.xml"},
        {"WeaponCategory=\"Shotgun\"", "UI/Achievement/Icons/Shotgun.xml"},
        {"WeaponCategory=\"Explosive\"", "UI/Achievement/Icons/Explosive.xml"},
        {"WeaponCategory=\"Catapult\"", nullptr},
    };
    for (const auto& c : cases)
    {
        Achievement* mission = LoadFirst(
            Table(Group(1, "Theme 0",
                        Mission(11, std::string("<AchievementActivation Name=\"DabbetHunterWeaponAchievementActivation\" ") +
                                        c.attributes + " />"))),
            "Theme 0");
        ASSERT_TRUE(mission);
        // Activations are looked up by their type, so an entry found under this key is of this
        // class and the static_cast below holds.
        auto found = mission->GetActivations().find(*DabbetHunterWeaponAchievementActivation::StaticType());
        // This must be an ASSERT: it ends the test before the end iterator could be dereferenced.
        ASSERT_NE(mission->GetActivations().end(), found) << c.attributes;
        auto* activation = static_cast<DabbetHunterWeaponAchievementActivation*>(found->second.Get());
        if (c.icon)
            EXPECT_STREQ(c.icon, activation->GetIconFile()) << c.attributes;
        else
            EXPECT_EQ(nullptr, activation->GetIconFile()) << c.attributes;
        EXPECT_TRUE(activation->GetIcon());  // the node is there, filled only when its file is
    }
}

TEST_F(DabbetHunterMissionsTest, LevelInformationReadsModesByNameAndWritesTheFirstName)
{
    // The first mission uses names the reader should know. The second uses two it does not, to
    // show what an unreadable mode leaves behind.
    Achievement* mission = LoadFirst(
        Table(Group(1, "Theme 0",
                    Mission(11, "<AchievementInformation Name=\"DabbetHunterLevelAchievementInformation\" "
                                "PlayMode=\"SeitanFlockUpperWest\" LightingMode=\"None\" CharacterToUse=\"DabbetBuck\" />") +
                        Mission(12, "<AchievementInformation Name=\"DabbetHunterLevelAchievementInformation\" "
                                    "PlayMode=\"Sideways\" LightingMode=\"Dusk\" />"))),
        "Theme 0");
    ASSERT_TRUE(mission);
    DabbetHunterLevelAchievementInformation* info =
        mission->GetInformationOfType<DabbetHunterLevelAchievementInformation>()[0];
    EXPECT_EQ(11, info->GetPlayMode());
    // "None" reads as 1, and 1 is written back as "Day" further down. Saving a mission therefore
    // keeps the mode's value but not always the spelling in the source file.
    EXPECT_EQ(1, info->GetLightingMode());
    EXPECT_STREQ("DabbetBuck", info->GetCharacterToUse());
    EXPECT_EQ(TypeName("DabbetBuck").id, info->GetCharacterType().id);
    EXPECT_STREQ("UI/Icons/MissionInfoIcons.xml", info->GetIconPath());

    // Unknown names keep the fresh node's modes.
    DabbetHunterLevelAchievementInformation* unknown = Missions()->FindGroup("Theme 0")->GetAchievement(1)
                                                           ->GetInformationOfType<DabbetHunterLevelAchievementInformation>()[0];
    // The fresh modes are 0 for play and 1 for lighting. The lighting mode does not start at zero,
    // so a 1 there does not prove that a name was read.
    EXPECT_EQ(0, unknown->GetPlayMode());
    EXPECT_EQ(1, unknown->GetLightingMode());

    DescriptiveXmlWriter writer;
    ASSERT_TRUE(writer.Open("Out.xml", FileLocationDocuments));
    writer.WriteNode("Achievement", mission);
    // The writer is closed before the file is read back, so the text searched below is the
    // finished document.
    ASSERT_TRUE(writer.Close());
    const std::string written = ReadDocument("Out.xml");
    EXPECT_NE(std::string::npos, written.find("PlayMode=\"SeitanFlockUpperWest\"")) << written;
    EXPECT_NE(std::string::npos, written.find("LightingMode=\"Day\"")) << written;
    EXPECT_NE(std::string::npos, written.find("CharacterToUse=\"DabbetBuck\"")) << written;
}

TEST_F(DabbetHunterMissionsTest, TheHuntLevelReadsAMissionsModesThroughTheGamesAnswers)
{
    Achievement* mission = LoadFirst(
        Table(Group(1, "Theme 0",
                    Mission(11, "<AchievementInformation Name=\"DabbetHunterLevelAchievementInformation\" "
                                "PlayMode=\"StampedeWest\" LightingMode=\"Night\" CharacterToUse=\"DabbetBuck\" />") +
                        Mission(12, "<Condition Name=\"CharacterDeathCondition\" Guid=\"1\" CharacterName=\"Carrot\" "
                                    "CountStored=\"1\" />"))),
        "Theme 0");
    ASSERT_TRUE(mission);
    // Built on a null pointer: the questions asked here get their mission or creature name as an
    // argument and are answered without it.
    DabbetHunterStoryAnswers answers(nullptr);
    HuntMissionModes modes;
    // The return value tells whether the mission has a level record. Check it before using the
    // modes, since the same struct is passed again below to calls that answer false.
    ASSERT_TRUE(answers.GetMissionModes(mission, &modes));
    EXPECT_EQ(5, modes.playMode);
    EXPECT_EQ(3, modes.lightingMode);
    EXPECT_EQ("DabbetBuck", modes.characterToUse);
    // A mission without the record, or none, says nothing.
    EXPECT_FALSE(answers.GetMissionModes(Missions()->FindGroup("Theme 0")->GetAchievement(1), &modes));
    EXPECT_FALSE(answers.GetMissionModes(nullptr, &modes));
    EXPECT_TRUE(answers.IsSmallCreature("Carrot"));
    EXPECT_FALSE(answers.IsSmallCreature("DabbetBuck"));
    EXPECT_FALSE(answers.IsSmallCreature(nullptr));
}

// Gives a mission the play mode that the test above reads as 5. It goes into the missions of both
// dispatch tests.
const char* const kStampedeInfo =
    "<AchievementInformation Name=\"DabbetHunterLevelAchievementInformation\" PlayMode=\"StampedeWest\" />";

TEST_F(DabbetHunterMissionsTest, HitsAndStampedeStartsCountInTheLiveGroupsAndLogTheirCompletions)
{
    // One mission with three conditions: three hits on a Target, and two level starts that differ
    // in IsStampede alone.
    const std::string theme =
        Group(1, "Theme 0",
              Mission(11, HitCondition("DirName=\"Target\"") +
                              "<Condition Name=\"DabbetHunterLevelStartCondition\" Guid=\"8\" CountStored=\"1\" "
                              "Count=\"1\" IsStampede=\"true\" />"
                              "<Condition Name=\"DabbetHunterLevelStartCondition\" Guid=\"9\" CountStored=\"1\" "
                              "Count=\"1\" IsStampede=\"false\" />" +
                              kStampedeInfo));
    const std::string persistent = Group(2, "Persistent", Mission(21, HitCondition("")));
    Achievement* mission = LoadFirst(Table(theme + persistent), "Theme 0");
    ASSERT_TRUE(mission);
    // The theme comes first in the table and is the current group without a call to
    // SetCurrentGroup. The dispatches below count on that, so it is asserted before they run.
    ASSERT_EQ(mission, Missions()->GetCurrentGroup()->GetActiveAchievement(0));
    Achievement* open = Missions()->FindGroup("Persistent")->GetAchievement(0);
    EXPECT_TRUE(IsStampedeContract(Missions()));

    // A level start without a stampede counts nothing, whatever IsStampede says.
    DispatchLevelStart(Missions(), false);
    EXPECT_EQ(1, First<DabbetHunterLevelStartCondition>(mission)->GetRemainingCount());
    DispatchLevelStart(Missions(), true);
    std::vector<DabbetHunterLevelStartCondition*> starts = mission->GetChildrenOfType<DabbetHunterLevelStartCondition>();
    ASSERT_EQ(2u, starts.size());
    // One of the two starts must complete, and the sum does not care which. The other stays open,
    // and that also keeps the mission open after its hits are all in.
    EXPECT_EQ(1, int(starts[0]->IsComplete()) + int(starts[1]->IsComplete()));
    EXPECT_FALSE(mission->IsComplete());

    // Three reports meet the count of 3 in both groups: one report counts in the persistent group
    // and in the current theme.
    for (int i = 0; i < 3; ++i)
        ReportShootingGalleryHit(Missions(), 0, TypeName("Target"));
    EXPECT_TRUE(First<ShootingGalleryTargetHitCondition>(open)->IsComplete());  // any kind counts there
    EXPECT_TRUE(First<ShootingGalleryTargetHitCondition>(mission)->IsComplete());

    std::vector<Achievement*> done;
    // The persistent mission has a single condition, now met, so it is the one completion this
    // group has to report.
    EXPECT_TRUE(Missions()->FindGroup("Persistent")->GetNewlyCompleted(&done, true));
    ASSERT_EQ(1u, done.size());
    EXPECT_EQ(open, done[0]);
}

TEST_F(DabbetHunterMissionsTest, ACompletePersistentGroupIsPassedOverByEveryDispatch)
{
    const std::string theme = Group(
        1, "Theme 0",
        Mission(11, HitCondition("") +
                        "<Condition Name=\"DabbetHunterLevelStartCondition\" Guid=\"8\" CountStored=\"2\" Count=\"2\" "
                        "IsStampede=\"true\" />" +
                        kStampedeInfo));
    const std::string persistent = Group(2, "Persistent", Mission(21, HitCondition("")));
    Achievement* mission = LoadFirst(Table(persistent + theme), "Theme 0");
    ASSERT_TRUE(mission);
    // The persistent group stands first in this table, so the theme is made the current group by
    // hand.
    Missions()->SetCurrentGroup(Missions()->FindGroup("Theme 0"));
    // With this group already complete, the hits and starts below must still reach the theme
    // behind it.
    Missions()->FindGroup("Persistent")->SetAllComplete();
    ReportShootingGalleryHit(Missions(), 1, TypeName("Target"));
    DispatchLevelStart(Missions(), true);
    // One hit takes the count from 3 to 2 and one stampede start takes the other from 2 to 1, so
    // each dispatch counts once. Two more hits and one more start then bring both to zero and
    // complete the mission.
    EXPECT_EQ(2, First<ShootingGalleryTargetHitCondition>(mission)->GetRemainingCount());
    EXPECT_EQ(1, First<DabbetHunterLevelStartCondition>(mission)->GetRemainingCount());
    ReportShootingGalleryHit(Missions(), 1, TypeName("Target"));
    ReportShootingGalleryHit(Missions(), 1, TypeName("Target"));
    DispatchLevelStart(Missions(), true);
    EXPECT_TRUE(mission->IsComplete());
    std::vector<Achievement*> done;
    EXPECT_TRUE(Missions()->GetCurrentGroup()->GetNewlyCompleted(&done, true));
    ASSERT_EQ(1u, done.size());
    EXPECT_EQ(mission, done[0]);

    // Nothing reaches a manager that is not there.
    ReportShootingGalleryHit(nullptr, 1, TypeName("Target"));
    DispatchLevelStart(nullptr, true);
    EXPECT_FALSE(IsStampedeContract(nullptr));
}

TEST_F(DabbetHunterMissionsTest, SavedAttemptsAreTheOpenSeriesMissionsOfTheFirstUnfinishedTheme)
{
    // Builds missions with guids that count up from base. The first completeCount of them have no
    // condition and count as complete, and the rest wait for three hits. So (500, 5, 1) gives 500
    // done and 501 to 504 open.
    const auto series = [](unsigned base, int count, int completeCount) {
        std::string missions;
        for (int i = 0; i < count; ++i)
            missions += Mission(base + unsigned(i), i < completeCount ? "" : HitCondition(""));
        return missions;
    };
    const std::string table = Table(
        Group(2, "Persistent", Mission(21, HitCondition(""))) +
        Group(3, "Theme 0", Group(31, "Hunting Series", series(300, 2, 2))) +  // finished: skipped, walk goes on
        Group(4, "Theme 1", Mission(41, HitCondition(""))) +                    // no series: skipped
        Group(5, "Theme 2", Group(51, "Hunting Series", series(500, 5, 1))) +  // unfinished: 3 taken, stop
        Group(6, "Theme 3", Group(61, "Hunting Series", series(600, 2, 0))));
    Write("Missions/Missions.xml", table);
    ASSERT_TRUE(Missions()->Load());
    std::vector<Achievement*> out;
    EXPECT_TRUE(m_Game->GetMissionManager()->CollectActiveAchievements(&out));
    std::vector<uint32_t> guids;
    for (Achievement* a : out)
        guids.push_back(a->GetGuid().code);
    // Theme 2 has four open missions, but the list stops at three, so 504 is left out. The open
    // missions of the 600 series are missing as well, because the walk ends at the first
    // unfinished series. The order is that of the table.
    EXPECT_EQ((std::vector<uint32_t>{501, 502, 503}), guids);
    EXPECT_EQ(TypeId('p', 'a', 'c', 'h'), *m_Game->GetMissionManager()->GetType());
}
} // namespace
