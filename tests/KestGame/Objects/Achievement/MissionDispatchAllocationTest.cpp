// The game events a hunt sends every few frames (hits, deaths, destroyed objects) pass
// through the mission manager without a heap allocation once the level runs, and still
// reach every active mission: the one that counts its kills completes on time.
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "KestGame/Objects/Achievement/MissionTableFixture.h"

#include "tests/Support/KestCountingNew.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string DispatchMissionTable()
{
    std::string table = "<KestXMLDescriptiveNodeFile Version=\"1\"><MissionManager Name=\"MissionManager\">"
                        "<AchievementGroup Name=\"AchievementGroup\" Guid=\"10\" GroupName=\"Theme 0\">";
    // The first mission counts three wolves; the others, far from done, take every event.
    table += "<Achievement Name=\"Achievement\" Guid=\"101\" MissionCategory=\"Hunt\">"
             "<Condition Name=\"CharacterDeathCondition\" Guid=\"1\" CountStored=\"3\" CharacterName=\"Wolf\" />"
             "</Achievement>";
    for (int i = 1; i < 6; ++i)
    {
        const std::string guid = std::to_string(101 + i);
        table += "<Achievement Name=\"Achievement\" Guid=\"" + guid + "\" MissionCategory=\"Hunt\">"
                 "<Condition Name=\"CharacterDeathCondition\" Guid=\"1\" CountStored=\"1000\" "
                 "CharacterName=\"Sheep\" />"
                 "<Condition Name=\"GameObjectDestroyCondition\" Guid=\"2\" CountStored=\"1000\" "
                 "LocalTypeName=\"Crate\" />"
                 "<Condition Name=\"ProjectileHitCondition\" Guid=\"3\" CountStored=\"1000\" />"
                 "</Achievement>";
    }
    table += "</AchievementGroup></MissionManager></KestXMLDescriptiveNodeFile>";
    return table;
}

class MissionDispatchAllocationTest : public MissionTableFixture
{
protected:
    std::string MissionTableText() const override { return DispatchMissionTable(); }
    void SendFrameEvents()
    {
        Missions()->OnProjectileHit(nullptr, nullptr, "Arrow", 120.0f, 0);
        Missions()->OnCharacterDeath("Sheep");
        Missions()->OnGameObjectDestroyed("Crate");
    }
};

TEST_F(MissionDispatchAllocationTest, SteadyEventsAllocateNothingAndStillCount)
{
    Missions()->OnLevelEnter();
    Missions()->OnLevelEnter();
    Achievement* wolves = Missions()->FindAchievementByGuid(101);
    ASSERT_NE(wolves, nullptr);
    ASSERT_GE(Missions()->GetCurrentGroup() ? Missions()->GetCurrentGroup()->GetNumActiveAchievements() : 0, 1);

    // The projectile's name is held by its definition in the game, so its key stays interned.
    const KestStringRef arrow("Arrow");
    SendFrameEvents();  // the first events of a level may take their room
    const uint64_t before = KestAllocationCount();
    for (int frame = 0; frame < 100; ++frame)
        SendFrameEvents();
    EXPECT_EQ(KestAllocationCount() - before, 0u);
    EXPECT_FALSE(wolves->IsComplete());
    for (int kill = 0; kill < 3; ++kill)
        Missions()->OnCharacterDeath("Wolf");
    EXPECT_TRUE(wolves->IsComplete()) << "every active mission still receives the events";
    EXPECT_FALSE(Missions()->FindAchievementByGuid(102)->IsComplete());
}
} // namespace
