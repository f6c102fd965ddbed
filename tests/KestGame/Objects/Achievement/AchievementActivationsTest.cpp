#include "KestGame/Objects/Achievement/AchievementActivations.h"

#include "KestGame/Manager/PlayerInventory/InventoryTestSupport.h"
#include "KestGame/Objects/Achievement/MissionManager.h"

#include <gtest/gtest.h>

namespace
{
class AchievementActivationsTest : public InventoryFixture
{
protected:
    void AfterSetUp() override
    {
        InventoryFixture::AfterSetUp();
        ASSERT_TRUE(RegisterMissionManagerTypes());
    }
};

TEST_F(AchievementActivationsTest, AnItemCountsOnlyWhenOwnedAndAWeaponOnlyInARightHandSlot)
{
    PlayerInventory& inventory = User();
    ShopItem* magnet = AddShopItem("util", "Magnet", 100.0f);
    magnet->m_DisplayTitle.Assign("Coin Magnet");
    PlayerInventoryAchievementActivation magnetNeeded;
    magnetNeeded.Set("util", "Magnet");
    EXPECT_STREQ("Coin Magnet required", magnetNeeded.GetDescription());
    EXPECT_FALSE(magnetNeeded.IsSatisfied());
    magnetNeeded.SetRequired(false);
    magnetNeeded.Set("util", "Magnet");
    EXPECT_TRUE(magnetNeeded.IsOptional());
    EXPECT_STREQ("Coin Magnet recommended", magnetNeeded.GetDescription());
    inventory.FindOrCreateItemAt(6, TypeName("Magnet").id, "Magnet", 1, false);
    EXPECT_TRUE(magnetNeeded.IsSatisfied());

    m_Catalogue.Add("Rifle", kWeaponCategorySniperRifle, 100);
    InventoryItemWeapon* rifle =
        NodeCast<InventoryItemWeapon>(inventory.FindOrCreateItemAt(9, TypeName("Rifle").id, "Rifle", 1, false));
    ASSERT_NE(nullptr, rifle);
    PlayerInventoryAchievementActivation rifleNeeded;
    rifleNeeded.Set("weapons", "Rifle");
    const struct
    {
        int32_t slot;
        bool satisfied;
    } cases[] = {{kWeaponSlotNone, false}, {kWeaponSlotRightPrimary, true}, {kWeaponSlotRightSecondary, true},
                 {kWeaponSlotLeftPrimary, false}, {kWeaponSlotLeftSecondary, false}};
    for (const auto& c : cases)
    {
        rifle->SetEquippedSlot(c.slot);
        EXPECT_EQ(c.satisfied, rifleNeeded.IsSatisfied()) << c.slot;
    }

    PlayerInventoryAchievementActivation unknown;
    unknown.Set("nosuchgroup", "Magnet");
    EXPECT_STREQ("", unknown.GetDescription());
}

TEST_F(AchievementActivationsTest, ExperienceLevelAndRequiredMission)
{
    RequiredExperienceLevelAchievementActivation level;
    level.Set(3);
    EXPECT_STREQ("Level: 3", level.GetDescription());
    EXPECT_FALSE(level.IsSatisfied());  // no active inventory
    User();
    EXPECT_FALSE(level.IsSatisfied());
    level.Set(0);
    EXPECT_TRUE(level.IsSatisfied());

    Write("Missions/Missions.xml",
          "<KestXMLDescriptiveNodeFile Version=\"1\"><MissionManager Name=\"MissionManager\">"
          "<AchievementGroup Name=\"AchievementGroup\" Guid=\"1\" GroupName=\"Theme 0\">"
          "<Achievement Name=\"Achievement\" Guid=\"7\" MissionCategory=\"Mission 3\" /></AchievementGroup>"
          "</MissionManager></KestXMLDescriptiveNodeFile>");
    RequiredMissionAchievementActivation mission;
    mission.Set(7);
    EXPECT_STREQ("", mission.GetDescription());  // the table is not loaded yet
    EXPECT_FALSE(mission.IsSatisfied());
    ASSERT_NE(nullptr, m_Game->GetMissionManager());
    m_Game->GetMissionManager()->Load();
    EXPECT_STREQ("Complete Theme 0, Mission 3 to unlock", mission.GetDescription());
    EXPECT_TRUE(mission.IsSatisfied());  // no conditions: complete
    mission.Set(8);
    EXPECT_FALSE(mission.IsSatisfied());
    EXPECT_STREQ("", mission.GetDescription());
}
}  // namespace
