#pragma once
// A game whose mission manager is the hunt's, over the inventory tests' engine and files, with
// the hunt's mission classes registered.

#include "HuntGame/Manager/DabbetHunterContracts.h"
#include "HuntGame/Manager/DabbetHunterMissions.h"
#include "HuntGame/Manager/HuntStartupTables.h"
#include "KestGame/Manager/PlayerInventory/InventoryTestSupport.h"
#include "KestGame/Objects/Achievement/ConditionKinds.h"

#include <string>

class HuntMissionTestGame : public InventoryTestGame
{
public:
    HuntMissionTestGame() { SetMissionManager(&m_HuntMissions); }
    ~HuntMissionTestGame() override { SetMissionManager(nullptr); }

    DabbetHunterMissionManager m_HuntMissions;
};

class HuntMissionFixture : public InventoryFixture
{
protected:
    void AfterSetUp() override
    {
        InventoryFixture::AfterSetUp();
        // The first game goes before the second is made: its destructor leaves no game behind.
        m_Game.reset();
        m_Game.reset(new HuntMissionTestGame());
        ASSERT_EQ(m_Game.get(), GetGame());
        ASSERT_TRUE(DabbetHunterWeaponAchievementActivation::RegisterType());
        ASSERT_TRUE(ShootingGalleryTargetHitCondition::RegisterType());
        ASSERT_TRUE(DabbetHunterLevelStartCondition::RegisterType());
        ASSERT_TRUE(DabbetHunterLevelAchievementInformation::RegisterType());
        ASSERT_TRUE(DabbetHunterGeneratedAchievement::RegisterType());
        // Mode names are read through the start-up tables.
        ASSERT_TRUE(InitLevelModeTables());
    }
    MissionManager* Missions() { return m_Game->GetMissionManager(); }

    static std::string Table(const std::string& groups)
    {
        return "<KestXMLDescriptiveNodeFile Version=\"1\"><MissionManager Name=\"MissionManager\">" + groups +
               "</MissionManager></KestXMLDescriptiveNodeFile>";
    }
    static std::string Group(unsigned guid, const char* name, const std::string& children)
    {
        return "<AchievementGroup Name=\"AchievementGroup\" Guid=\"" + std::to_string(guid) + "\" GroupName=\"" +
               name + "\">" + children + "</AchievementGroup>";
    }
    static std::string Mission(unsigned guid, const std::string& children, const char* className = "Achievement")
    {
        return std::string("<Achievement Name=\"") + className + "\" Guid=\"" + std::to_string(guid) +
               "\" MissionCategory=\"Mission\">" + children + "</Achievement>";
    }
};
