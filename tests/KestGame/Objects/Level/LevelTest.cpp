// The level record as the catalogue uses it: creation by class name through the level
// registry, Init, the "Level" save element and the leaderboard reader.

#include "KestGame/Objects/Level/Level.h"

#include "Support/KestLevelTestSupport.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> g_Registered;
void RecordLeaderboard(const LeaderboardInfo& info)
{
    g_Registered.push_back(info.name + "/" + std::to_string(info.scoreloopGameMode));
}

TEST(Level, LevelClassesAreCreatedByTheirTypeNameAndRegisteredOnce)
{
    RegisterTestLevelClass();
    KestTestLog log;
    Level* level = NodeTypeRegistry<Level>::Instance().Create("test", LevelClassId("TestLevel"));
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(*level->GetType(), LevelClassId("TestLevel"));
    delete level;
    EXPECT_EQ(NodeTypeRegistry<Level>::Instance().Create("test", LevelClassId("Unknown")), nullptr);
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
    EXPECT_EQ(level.Init(&set, "p", std::string(256, 'x').c_str(), "m", 1.0f, 2, true), 0);
    EXPECT_EQ(level.Init(&set, "p", std::string(255, 'x').c_str(), "m", 1.0f, 2, true), 1);
    EXPECT_EQ(level.GetLevelSet(), &set);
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
    written.SetHiScore(-5);
    written.SetContinuesUsed(1);
    written.SetContinuesOfferedAndNotUsed(2);
    written.SetContinuesOfferedAndNotAffordable(3);
    TiXmlElement element("Level");
    ASSERT_EQ(written.WriteSaveData(&element), 1);
    EXPECT_STREQ(element.Attribute("LevelName"), "Swamp");
    EXPECT_STREQ(element.Attribute("Completed"), "false");

    TestLevel read;
    ASSERT_EQ(read.ReadSaveData(&element), 1);
    EXPECT_TRUE(read.IsUnlocked());
    EXPECT_FALSE(read.IsCompleted());
    EXPECT_TRUE(read.IsAttempted());
    EXPECT_EQ(read.GetHiScore(), -5);
    EXPECT_EQ(read.GetContinuesUsed(), 1);
    EXPECT_EQ(read.GetContinuesOfferedAndNotUsed(), 2);
    EXPECT_EQ(read.GetContinuesOfferedAndNotAffordable(), 3);
    EXPECT_EQ(read.ReadSaveData(nullptr), 0);
    EXPECT_EQ(read.WriteSaveData(nullptr), 0);
}

TEST(Level, LeaderboardsWithANameOrAModeAreRegistered)
{
    LeaderboardRegistrationHook previous = SetLeaderboardRegistrationHook(RecordLeaderboard);
    g_Registered.clear();
    struct Case
    {
        const char* xml;
        bool read;
        const char* registered;
    };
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

} // namespace
