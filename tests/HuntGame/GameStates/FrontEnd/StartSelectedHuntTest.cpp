// The hunt start of the front end with the game's missions, levels, shop and inventory: the
// selected mission by theme and hunt kind, its weapon put in the player's hand (owned, or
// rented for coins), the level it names or the fallbacks, the start request with the front
// end finishing on the next frame, and no start at all when there is no level to start.

#include "FrontEndTestSupport.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestGame/Objects/Achievement/Achievement.h"
#include "KestGame/Objects/Achievement/AchievementActivations.h"
#include "KestGame/Objects/Achievement/AchievementGroup.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "Support/KestLevelTestSupport.h"
#include "Support/KestTestLog.h"

namespace
{
const char kWeaponList[] = "<WeaponList><WeaponDefinition Path=\"Weapons/Bow.xml\"/>"
                           "<WeaponDefinition Path=\"Weapons/Gun.xml\"/></WeaponList>";
const char kBow[] = "<Definition><WeaponInfo Name=\"Bow\" Identifier=\"Bow\" Category=\"Sniper Rifle\" Cost=\"700\"/>"
                    "</Definition>";
const char kGun[] = "<Definition><WeaponInfo Name=\"Gun\" Identifier=\"Gun\" Category=\"Shotgun\" Cost=\"300\"/>"
                    "</Definition>";
const char kSelectedHuntShop[] = "<KestXMLDescriptiveNodeFile Version=\"1\"><Shop><weap Name=\"weap\" Type=\"ShopItemWeapon\"/>"
                     "</Shop></KestXMLDescriptiveNodeFile>";

class StartSelectedHuntTest : public HuntTablesTest
{
protected:
    /// The weapon catalogue and the shop of Bow (sniper rifle) and Gun (shotgun), read as the
    /// start of play reads them, and coins in the active inventory.
    PlayerInventory* LoadWeapons(int32_t coins)
    {
        Game()->InstallObjectServices();
        GetEngine()->GetResourceTracker()->SetLoadingEnabled(true);
        Write("Weapons/Weapons.xml", kWeaponList);
        Write("Weapons/Bow.xml", kBow);
        Write("Weapons/Gun.xml", kGun);
        Write("Shop/Shop.xml", kSelectedHuntShop);
        EXPECT_TRUE(Game()->LoadWeaponList("Weapons//Weapons.xml"));
        EXPECT_TRUE(Game()->LoadShop("Shop//Shop.xml"));
        PlayerInventory* inventory = Inventory(5);
        inventory->AddCoins(coins, 0);
        return inventory;
    }
    InventoryItemWeapon* Own(const char* name)
    {
        InventoryItemWeapon* weapon = NodeCast<InventoryItemWeapon>(
            m_Game->GetUserInventory().FindOrCreateItemAt(PlayerInventory::kCategoryWeapons, TypeName(name).id, name,
                                                          1, false));
        if (weapon)
            weapon->SetFirstChoice(true);
        return weapon;
    }
    ShopItem* ShopWeapon(const char* name)
    {
        for (ShopItem* item : m_Game->GetShop().GetCategory(Shop::kCategoryWeapons)->GetItems())
            if (std::string(item->GetItemName()) == name)
                return item;
        return nullptr;
    }
};

TEST_F(StartSelectedHuntTest, TheSelectionIsTheThemesSeriesOrTheBountyBoardsContractsOfTheme0)
{
    AchievementGroup* group = nullptr;
    Achievement* mission = nullptr;
    // Without a hunt front end the theme is the argument's.
    ASSERT_TRUE(FindSelectedMission(0, &group, &mission));
    EXPECT_EQ(Series(), group);
    ASSERT_NE(nullptr, mission);
    EXPECT_EQ(101u, mission->GetGuid().code);
    EXPECT_FALSE(FindSelectedMission(3, &group, &mission));

    // With one, its selection: bounty mode reads the contracts of theme 0 whatever the theme.
    PushFrontEnd(0);
    SelectedThemeIndex = 2;
    SelectedHuntKind = 1;
    ASSERT_TRUE(FindSelectedMission(-1, &group, &mission));
    EXPECT_EQ(Group("Contract Hunt 1/2"), group);
    ASSERT_NE(nullptr, mission);
    EXPECT_EQ(201u, mission->GetGuid().code);

    // No theme chosen: theme 0 for a new player, nothing once a mission is complete.
    SelectedHuntKind = 0;
    SelectedThemeIndex = -1;
    ASSERT_TRUE(FindSelectedMission(-1, &group, &mission));
    EXPECT_EQ(Series(), group);
    mission->SetComplete(true);
    EXPECT_FALSE(FindSelectedMission(-1, &group, &mission));
    EXPECT_EQ(nullptr, mission);
}

TEST_F(StartSelectedHuntTest, TheLevelIsTheNamedOneElseTheListsLevel01ElseTheThemesFirstStoryLevel)
{
    struct Case
    {
        const char* name;
        unsigned mission;  // the series' active mission; 0 for a theme without missions
        int32_t theme;     // the theme-select's choice
        const char* list;
        const char* level;
    };
    const Case cases[] = {
        {"the level the mission names", 101, -1, "Swamp", "Bog"},
        {"its level list's Level 01", 102, 0, "Forest", "Level 01"},
        {"the theme's first Story level", 103, 0, "Forest", "Level 00"},
        {"no mission: the theme's first Story level", 0, 1, "Swamp", "Bog"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Game->RemoveAllStates();
        m_Game->SetLevelStartUnderWay(false);
        if (c.mission)
            Series()->SetActive(true, m_Game->GetMissionManager()->FindAchievementByGuid(c.mission), 1);
        DabbetHunterFrontEndState* frontEnd = PushFrontEnd(0);
        SelectedThemeIndex = c.theme;
        ASSERT_TRUE(StartSelectedHunt(frontEnd->GetTopPage()));
        EXPECT_EQ(Story(c.list, c.level), m_Game->GetLevelMgr().GetCurrentLevel());
        EXPECT_TRUE(m_Game->IsLevelStartUnderWay());
        // The front end finishes on its next update.
        EXPECT_EQ(0, frontEnd->Update());
    }
}

TEST_F(StartSelectedHuntTest, AContractIsPlayedOnItsLevelListsLevel01WhateverLevelItsBoardEntryNames)
{
    // The board's entry names Swamp's "Bog" (as the mission table names one level for all);
    // the contract was generated for Forest and counts only a start of a Forest level.
    const struct
    {
        const char* name;
        const char* conditionList;
        const char* list;
        const char* level;
    } cases[] = {
        {"generated for another list", "Forest", "Forest", "Level 01"},
        {"generated for the entry's list", "Swamp", "Swamp", "Level 01"},
        {"a list the levels lack: the entry's level", "Gone", "Swamp", "Bog"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Game->RemoveAllStates();
        m_Game->SetLevelStartUnderWay(false);
        Write("Missions/Missions.xml",
              "<KestXMLDescriptiveNodeFile Version=\"1\"><MissionManager Name=\"MissionManager\">" +
                  GroupXml(10, "Theme 0",
                           GroupXml(11, "Hunting Series", MissionXml(101, "")) +
                               GroupXml(12, "Contract Hunt 1/2",
                                        "<Achievement Name=\"DabbetHunterGeneratedAchievement\" Guid=\"201\" "
                                        "Number=\"-1\" LevelListDirName=\"Swamp\" LevelSetType=\"Story\" "
                                        "LevelName=\"Bog\"><Condition Name=\"LevelStartCondition\" Guid=\"2\" "
                                        "ListDirName=\"" + std::string(c.conditionList) + "\" /></Achievement>")) +
                  "</MissionManager></KestXMLDescriptiveNodeFile>");
        // Each case reads its own table, not the contract the last start saved.
        std::remove((m_Dir / MissionManager::kActiveFile).c_str());
        ASSERT_TRUE(m_Game->GetMissionManager()->Load());
        Group("Contract Hunt 1/2")->SetActive(true, 1);
        Achievement* contract = m_Game->GetMissionManager()->FindAchievementByGuid(201);
        ASSERT_NE(nullptr, contract);
        ASSERT_TRUE(contract->IsGenerated());
        DabbetHunterFrontEndState* frontEnd = PushFrontEnd(0);
        SelectedThemeIndex = 1;
        SelectedHuntKind = 1;
        ASSERT_TRUE(StartSelectedHunt(frontEnd->GetTopPage()));
        EXPECT_EQ(Story(c.list, c.level), m_Game->GetLevelMgr().GetCurrentLevel());
        SelectedHuntKind = 0;
    }
}

TEST_F(StartSelectedHuntTest, WithoutAnyLevelToStartTheFrontEndStaysAndNothingStarts)
{
    DabbetHunterFrontEndState* frontEnd = PushFrontEnd(kPageMainMenu);
    Frames(1);
    // The theme select of a theme with no level list.
    SelectedThemeIndex = 3;
    KestTestLog log;
    EXPECT_FALSE(StartSelectedHunt(frontEnd->FindPage(kPageMainMenu)));
    EXPECT_TRUE(log.Contains("the front end stays"));
    EXPECT_EQ(nullptr, m_Game->GetLevelMgr().GetCurrentLevel());
    EXPECT_FALSE(m_Game->IsLevelStartUnderWay());
    Frames(2);
    EXPECT_EQ(frontEnd, m_Game->FindFrontEndState());
    EXPECT_EQ(nullptr, m_Game->FindLoadingScreenState());
}

TEST_F(StartSelectedHuntTest, ALockedThemesHuntStartsOnlyOnceTheSeriesBeforeItIsDone)
{
    PushFrontEnd(0);
    SelectedHuntKind = 0;
    // Theme 1 has a level (Swamp's "Bog") but theme 0's series is open: it is locked.
    SelectedThemeIndex = 1;
    EXPECT_TRUE(IsSeriesThemeLocked(1));
    EXPECT_FALSE(CanStartSelectedHunt());
    // Theme 0 is never locked; the contracts of the bounty board are no theme's series.
    SelectedThemeIndex = 0;
    EXPECT_FALSE(IsSeriesThemeLocked(0));
    EXPECT_TRUE(CanStartSelectedHunt());
    SelectedThemeIndex = 1;
    SelectedHuntKind = 1;
    EXPECT_TRUE(CanStartSelectedHunt());
    // Theme 0's series done: theme 1 opens.
    SelectedHuntKind = 0;
    for (int i = 0; i < Series()->CountAchievements(); ++i)
        Series()->GetAchievement(i)->SetComplete(true);
    EXPECT_FALSE(IsSeriesThemeLocked(1));
    EXPECT_TRUE(CanStartSelectedHunt());
    // A theme whose previous theme has no series is open.
    EXPECT_FALSE(IsSeriesThemeLocked(2));
}

TEST_F(StartSelectedHuntTest, TheOwnedFirstChoiceWeaponOfTheCategoryGoesToTheRightPrimarySlot)
{
    LoadWeapons(0);
    InventoryItemWeapon* bow = Own("Bow");
    InventoryItemWeapon* gun = Own("Gun");
    ASSERT_NE(nullptr, bow);
    ASSERT_NE(nullptr, gun);
    gun->SetEquippedSlot(kWeaponSlotRightPrimary);
    Require(Series()->GetActiveAchievement(0), "Sniper Rifle", "");
    const int saves = Game()->m_InventorySaves;

    ASSERT_TRUE(StartSelectedHunt(nullptr));
    EXPECT_EQ(kWeaponSlotRightPrimary, bow->GetEquippedSlot());
    EXPECT_EQ(kWeaponSlotNone, gun->GetEquippedSlot());
    EXPECT_GT(Game()->m_InventorySaves, saves);
}

TEST_F(StartSelectedHuntTest, ARentalIsBoughtWithCoinsEquippedAndOneUseTaken)
{
    PlayerInventory* inventory = LoadWeapons(100);
    ShopItem* offer = ShopWeapon("Bow");
    ASSERT_NE(nullptr, offer);
    offer->m_RentalCost = 40;
    offer->m_RentalUsageAmount = 3;
    offer->m_PackQuantity = 1;
    Require(Series()->GetActiveAchievement(0), "Sniper Rifle", "Bow");

    ASSERT_TRUE(StartSelectedHunt(nullptr));
    InventoryItemWeapon* bow = NodeCast<InventoryItemWeapon>(inventory->FindItem(TypeName("Bow").id));
    ASSERT_NE(nullptr, bow);
    EXPECT_TRUE(bow->IsRented());
    EXPECT_EQ(kWeaponSlotRightPrimary, bow->GetEquippedSlot());
    EXPECT_EQ(60, inventory->GetCoins());
    EXPECT_EQ(2, bow->GetItemCount());
}
}  // namespace
