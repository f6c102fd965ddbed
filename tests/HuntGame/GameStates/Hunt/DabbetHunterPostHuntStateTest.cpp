// The results after a hunt on the hunt game with a story level: the level's end opens them,
// the contract's verdict, the cash, XP and gold paid once and saved, and Home and Retry.

#include "HuntGame/GameStates/Hunt/DabbetHunterPostHuntState.h"

#include "HuntGame/Manager/DabbetHunterMissions.h"
#include "KestGame/GameStates/PanelTransitions.h"
#include "KestGame/Manager/PlayerInventory/InventoryTestSupport.h"
#include "KestGame/Manager/Shop/Shop.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Objects/Achievement/Achievement.h"
#include "KestGame/Objects/Achievement/AchievementRewards.h"
#include "Platform/PlatformContentPlacements.h"
#include "tests/HuntGame/GameStates/Hunt/HuntStatesTestSupport.h"

#include <algorithm>
#include <string>

namespace
{
const TypeId kDown('d', 'o', 'w', 'n');

std::string TextNode(const char* name)
{
    return "<font Name=\"" + std::string(name) + "\" resr=\"Fonts//Tahoma14.fnt\" stat=\"2\"/>";
}

std::string Button(const char* name)
{
    return "<sudn Name=\"" + std::string(name) + "\"/>";
}

class HuntPostHuntTest : public HuntStatesTest
{
protected:
    void AfterSetUp() override
    {
        HuntStatesTest::AfterSetUp();
        GetKestContentService().Reset();
        Write("UI/PostHuntState/MiddleCenter.xml",
              NodeFile("<sudn Name=\"page\" numc=\"1\"><sion Name=\"pane\" numc=\"8\">" + TextNode("titl") +
                       "<scnn Name=\"desc\" numc=\"2\">" + TextNode("des0") + TextNode("des1") + "</scnn>" +
                       TextNode("scor") + TextNode("accu") + TextNode("time") + TextNode("cash") + TextNode("gold") +
                       TextNode("xper") + "</sion></sudn>"));
        Write("UI/PostHuntState/BottomCenter.xml",
              NodeFile("<sion Name=\"slid\" numc=\"3\">" + Button("home") + Button("retr") + Button("play") +
                       "</sion><sion Name=\"csli\" numc=\"1\">" + Button("cont") + "</sion>"));
        m_Inventory = &m_Game->ActivateUserInventory();
    }
    void BeforeTearDown() override
    {
        GetKestContentService().Reset();
        HuntStatesTest::BeforeTearDown();
    }

    /// The hunt's end as the story level reports it: the results pushed above a World.
    DabbetHunterPostHuntState* EndHunt()
    {
        World* world = new World();
        m_Game->PushState(world, kPlaceBottom);
        if (!m_Story->PushLevelCompleteState(world, m_Game->GetCamera(1)))
            return nullptr;
        return NodeCast<DabbetHunterPostHuntState>(m_Game->FindLevelWinState());
    }
    /// Frames until the results are shown and the buttons are out; false when they never are.
    bool RunResults(DabbetHunterPostHuntState* results)
    {
        for (int i = 0; i < 300; ++i)
        {
            if (!results->IsResultsRunning() && results->GetStripState() == 9 && !results->IsPanelBusy())
                return true;
            Frame();
        }
        return false;
    }
    /// Frames until no results are on the list.
    bool RunUntilGone()
    {
        for (int i = 0; i < 300; ++i)
        {
            if (!m_Game->FindLevelWinState())
                return true;
            Frame();
        }
        return false;
    }
    bool WasPreloaded() const
    {
        const auto& calls = GetKestContentService().GetCalls();
        return std::count(calls.begin(), calls.end(), "preload:post_hunt") == 1;
    }

    /// The current contract with a coin reward.
    Achievement* LoadPaidContract(int coins)
    {
        LoadContract("MissionCategory=\"Bucks\"");
        Achievement* contract = m_Game->GetMissionManager()->GetCurrentGroup()->GetActiveAchievement(0);
        if (!contract)
            return nullptr;
        CoinAchievementReward* reward = new CoinAchievementReward();
        reward->m_bManaged = reward->m_bHeapOwned = true;
        reward->SetCount(coins);
        contract->AddReward(reward);
        return contract;
    }
    /// A button pressed on the shown results: its status, then the game's follow-up once the
    /// results are gone, and nothing paid twice.
    void Leave(const TypeId& button, int status, int frontEndReturns, int levelStarts)
    {
        DabbetHunterPostHuntState* results = EndHunt();
        ASSERT_NE(nullptr, results);
        ASSERT_TRUE(RunResults(results));
        const int32_t coins = m_Inventory->GetCoins();
        const int32_t xp = m_Inventory->GetXPPoints();
        EXPECT_EQ(1, results->HandleMessage(&button, &kDown));
        EXPECT_EQ(status, results->GetStatus());
        ASSERT_TRUE(RunUntilGone());
        EXPECT_EQ(frontEndReturns, m_Game->m_FrontEndReturns);
        EXPECT_EQ(levelStarts, m_Game->m_LevelStarts);
        EXPECT_EQ(coins, m_Inventory->GetCoins());
        EXPECT_EQ(xp, m_Inventory->GetXPPoints());
    }

    /// Two themes, each with a "Hunting Series" of two missions; the series of the theme given
    /// becomes the current group, its first mission active.
    void LoadSeries(const char* theme)
    {
        std::string file = "<KestXMLDescriptiveNodeFile Version=\"1\"><MissionManager Name=\"MissionManager\">";
        unsigned guid = 10;
        for (const char* name : {"Theme 0", "Theme 1"})
        {
            file += Group(guid, name) + Group(guid + 1, "Hunting Series");
            for (unsigned mission = 0; mission < 2; ++mission)
                file += "<Achievement Name=\"Achievement\" Guid=\"" + std::to_string(guid * 10 + mission) +
                        "\"><Condition Name=\"CharacterDeathCondition\" Guid=\"1\" Count=\"5\" CountStored=\"3\" "
                        "CharacterName=\"Sheep\"/></Achievement>";
            file += "</AchievementGroup></AchievementGroup>";
            guid += 10;
        }
        Write("Missions/Missions.xml", file + "</MissionManager></KestXMLDescriptiveNodeFile>");
        MissionManager* missions = m_Game->GetMissionManager();
        ASSERT_TRUE(missions->Load());
        AchievementGroup* parent = missions->FindGroup(theme);
        ASSERT_NE(nullptr, parent);
        AchievementGroup* series = parent->FindSubGroup("Hunting Series");
        ASSERT_NE(nullptr, series);
        missions->SetCurrentGroup(series);
        series->SetActive(true, 1);
        ASSERT_EQ(series->GetAchievement(0), series->GetActiveAchievement(0));
        Write("Tutorials/FirstTimeOnShotReport/Tutorials.xml",
              "<KestXMLDescriptiveNodeFile Version=\"1\"><Tutorials><Tutorial Name=\"Report\"/></Tutorials>"
              "</KestXMLDescriptiveNodeFile>");
    }
    static std::string Group(unsigned guid, const char* name)
    {
        return "<AchievementGroup Name=\"AchievementGroup\" Guid=\"" + std::to_string(guid) + "\" GroupName=\"" +
               name + "\">";
    }

    PlayerInventory* m_Inventory = nullptr;
};

TEST_F(HuntPostHuntTest, TheHuntsEndOpensTheResultsWhichUnlockTheNextHuntPreloadAndSave)
{
    Level* next = m_Game->GetLevelMgr().FindLevel("Meadow", LevelSetTypeId("Story"), "H2");
    ASSERT_NE(nullptr, next);
    ASSERT_FALSE(next->IsUnlocked());
    const int savesBefore = m_Game->m_Saves;

    DabbetHunterPostHuntState* results = EndHunt();
    ASSERT_NE(nullptr, results);
    EXPECT_STREQ("LevelWin", results->GetName());
    EXPECT_TRUE(results->BlocksLowerStates());
    EXPECT_FALSE(results->DeleteWhenFinished());
    EXPECT_TRUE(next->IsUnlocked());
    EXPECT_TRUE(WasPreloaded());
    EXPECT_LT(savesBefore, m_Game->m_Saves);
    EXPECT_NE(nullptr, results->GetPage());
    for (int i = 0; i < DabbetHunterPostHuntState::kButtonCount; ++i)
    {
        ASSERT_NE(nullptr, results->GetButton(i)) << i;
        EXPECT_FALSE(HasPanelArrivedIn(results->GetButton(i))) << i;
    }

    GameState* screen = CreateGameScreen(*DabbetHunterPostHuntState::StaticType(), "test", nullptr);
    ASSERT_NE(nullptr, NodeCast<DabbetHunterPostHuntState>(screen));
    delete screen;
}

TEST_F(HuntPostHuntTest, WithoutAContractTheHuntPaysItsXpOnceAndAtMostTwelveCash)
{
    const int32_t coins = m_Inventory->GetCoins();
    const int32_t xp = m_Inventory->GetXPPoints();
    const int32_t level = m_Inventory->GetXPLevel();
    DabbetHunterPostHuntState* results = EndHunt();
    ASSERT_NE(nullptr, results);
    ASSERT_TRUE(RunResults(results));
    for (int i = 0; i < 20; ++i)
        Frame();

    EXPECT_TRUE(HasPanelArrivedIn(results->GetPage()));
    EXPECT_LE(results->GetCash(), DabbetHunterPostHuntState::kCashWithoutReward);
    EXPECT_EQ(coins + results->GetCash(), m_Inventory->GetCoins());
    EXPECT_EQ(20, results->GetXpAwarded());
    EXPECT_EQ(level, m_Inventory->GetXPLevel());
    EXPECT_EQ(xp + 20, m_Inventory->GetXPPoints());
    EXPECT_EQ(0, results->GetGold());
    EXPECT_EQ(nullptr, m_Game->FindStateByName("LevelUpState"));
    for (const char* button : {"home", "play", "retr"})
    {
        const int index = button[0] == 'h' ? 0 : button[0] == 'p' ? 1 : 2;
        EXPECT_TRUE(HasPanelArrivedIn(results->GetButton(index))) << button;
    }
    EXPECT_EQ("20", Text(results->GetText(DabbetHunterPostHuntState::kTextXp)));
    EXPECT_EQ("0 (x50)", Text(results->GetText(DabbetHunterPostHuntState::kTextTime)));
    EXPECT_EQ("0% (x25)", Text(results->GetText(DabbetHunterPostHuntState::kTextAccuracy)));
}

TEST_F(HuntPostHuntTest, AnUntimedCompleteContractEarnsItsTimeBonusRewardAndCash)
{
    Achievement* contract = LoadPaidContract(40);
    ASSERT_NE(nullptr, contract);
    contract->SetComplete(true);
    contract->SetMissionCompleteText("Bucks");
    ASSERT_LT(m_Story->GetTimeLimit(), 0.0f);
    const int32_t coins = m_Inventory->GetCoins();

    DabbetHunterPostHuntState* results = EndHunt();
    ASSERT_NE(nullptr, results);
    ASSERT_TRUE(RunResults(results));
    EXPECT_EQ(40, results->GetContractCoinReward());
    EXPECT_EQ(45, results->GetTimeBonusSeconds());
    // Performance 0.25 (time only) of at most 40 x 0.25 = 10 cash.
    EXPECT_EQ(2, results->GetCash());
    EXPECT_EQ(coins + 40 + 2, m_Inventory->GetCoins());
    EXPECT_EQ("2,250", Text(results->GetText(DabbetHunterPostHuntState::kTextScore)));
    EXPECT_EQ("45 (x50)", Text(results->GetText(DabbetHunterPostHuntState::kTextTime)));
    EXPECT_EQ("2", Text(results->GetText(DabbetHunterPostHuntState::kTextCash)));
    EXPECT_NE("CONTRACT FAILED!", Text(results->GetTitle()));
    EXPECT_EQ("Bucks", Text(results->GetDescriptionLine(0)));
}

TEST_F(HuntPostHuntTest, AFailedContractSaysSoAndPaysNoReward)
{
    ASSERT_NE(nullptr, LoadPaidContract(40));
    const int32_t coins = m_Inventory->GetCoins();
    DabbetHunterPostHuntState* results = EndHunt();
    ASSERT_NE(nullptr, results);
    ASSERT_TRUE(RunResults(results));
    EXPECT_EQ("CONTRACT FAILED!", Text(results->GetTitle()));
    EXPECT_EQ(0, results->GetTimeBonusSeconds());
    EXPECT_EQ(0, results->GetCash());
    EXPECT_EQ(coins, m_Inventory->GetCoins());
}

TEST_F(HuntPostHuntTest, GainingALicenceLevelPaysTwoGoldAndOpensTheLevelUp)
{
    const int32_t need = m_Game->GetXpForLevel(m_Inventory->GetXPLevel());
    ASSERT_GT(need, 20);
    m_Inventory->AddXP(need - 10, false);
    const int32_t level = m_Inventory->GetXPLevel();
    const int32_t gold = m_Inventory->GetPremiumCurrency();
    DabbetHunterPostHuntState* results = EndHunt();
    ASSERT_NE(nullptr, results);
    for (int i = 0; i < 40 && results->GetGold() == 0; ++i)
        Frame();
    EXPECT_EQ(level + 1, m_Inventory->GetXPLevel());
    EXPECT_EQ(2, results->GetGold());
    EXPECT_EQ(gold + 2, m_Inventory->GetPremiumCurrency());
    EXPECT_NE(nullptr, m_Game->FindStateByName("LevelUpState"));
}

TEST_F(HuntPostHuntTest, TheFirstSeriesHuntShowsTheShotReportTutorialAfterTheGoldBeforeTheButtons)
{
    LoadSeries("Theme 0");
    DabbetHunterPostHuntState* results = EndHunt();
    ASSERT_NE(nullptr, results);
    for (int i = 0; i < 100 && !m_Game->FindTutorialState(); ++i)
        Frame();
    GameState* tutorial = m_Game->FindTutorialState();
    ASSERT_NE(nullptr, tutorial);
    EXPECT_EQ(20, results->GetXpAwarded());
    EXPECT_FALSE(HasPanelArrivedIn(results->GetButton(DabbetHunterPostHuntState::kButtonHome)));
    // Shown once.
    m_Game->RemoveState(tutorial);
    ASSERT_TRUE(RunResults(results));
    EXPECT_EQ(nullptr, m_Game->FindTutorialState());
}

TEST_F(HuntPostHuntTest, AnotherThemesSeriesShowsNoTutorial)
{
    LoadSeries("Theme 1");
    DabbetHunterPostHuntState* results = EndHunt();
    ASSERT_NE(nullptr, results);
    ASSERT_TRUE(RunResults(results));
    EXPECT_FALSE(results->IsFirstTime());
    EXPECT_EQ(nullptr, m_Game->FindTutorialState());
}

TEST_F(HuntPostHuntTest, PlayGoesOnToTheNextHuntOfTheSetAndThePlacementIsShownOncePreloaded)
{
    DabbetHunterPostHuntState* results = EndHunt();
    ASSERT_NE(nullptr, results);
    ASSERT_TRUE(RunResults(results));
    const auto requests = [] {
        const auto& calls = GetKestContentService().GetCalls();
        return std::count(calls.begin(), calls.end(), "request:post_hunt");
    };
    for (int i = 0; i < 4; ++i)
        Frame();
    EXPECT_EQ(0, requests());
    GetKestContentService().SetPlacementState("post_hunt", KestContentService::kPlacementReady);
    for (int i = 0; i < 4; ++i)
        Frame();
    EXPECT_EQ(1, requests());

    const TypeId play('p', 'l', 'a', 'y');
    EXPECT_EQ(1, results->HandleMessage(&play, &kDown));
    EXPECT_EQ(LevelWinState::kStatusPlayOn, results->GetStatus());
    EXPECT_EQ(LevelWinState::kPhaseCloseRequested, results->GetPhase());
}

TEST_F(HuntPostHuntTest, AWaitingShotgunContractFeaturesTheCheapestShotgunThePlayerLacks)
{
    TestWeaponCatalogue catalogue;
    InventoryWeaponCatalogue* before = SetInventoryWeaponCatalogue(&catalogue);
    // Shop prices order the weapons.
    for (const char* name : {"Double", "Pump", "Rifle"})
    {
        const bool rifle = name[0] == 'R';
        const float cost = rifle ? 50.0f : name[0] == 'P' ? 100.0f : 300.0f;
        WeaponInfo* info =
            catalogue.Add(name, rifle ? kWeaponCategorySniperRifle : kWeaponCategoryShotgun, int(cost));
        ShopCategory* weapons = m_Game->GetShop().GetCategory(Shop::kCategoryWeapons);
        ShopItemWeapon* item = new ShopItemWeapon();
        item->SetItemName(name);
        item->SetCategory(weapons->GetCategoryName());
        item->SetWeapon(info);
        item->m_PackQuantity = 1;
        item->m_Cost = cost;
        weapons->GetItems().push_back(item);
    }
    // The series' missions the mission manager lists ask for a shotgun; the player has none.
    LoadSeries("Theme 1");
    std::vector<Achievement*> waiting;
    ASSERT_TRUE(m_Game->GetMissionManager()->CollectActiveAchievements(&waiting));
    ASSERT_FALSE(waiting.empty());
    for (Achievement* mission : waiting)
    {
        DabbetHunterWeaponAchievementActivation* shotgun = new DabbetHunterWeaponAchievementActivation();
        shotgun->m_bManaged = shotgun->m_bHeapOwned = true;
        shotgun->Set(true, "Shotgun", "");
        mission->AddActivation(shotgun);
    }
    DabbetHunterPostHuntState* results = EndHunt();
    ASSERT_NE(nullptr, results);
    ASSERT_TRUE(RunResults(results));
    EXPECT_EQ("Shotgun", results->GetWeaponCategory());
    EXPECT_STREQ("Pump", results->GetWeaponOfferName().name.CStr());
    // The shop lets go of the weapons before their catalogue goes.
    m_Game->RemoveAllStates();
    m_Game->GetShop().GetCategory(Shop::kCategoryWeapons)->DeleteItems();
    SetInventoryWeaponCatalogue(before);
}

TEST_F(HuntPostHuntTest, HomeLeavesForTheFrontEnd)
{
    Leave(TypeId('h', 'o', 'm', 'e'), LevelWinState::kStatusHomeWithOffer, 1, 0);
}

TEST_F(HuntPostHuntTest, RetryReplaysTheHunt)
{
    Leave(TypeId('r', 'e', 't', 'r'), LevelWinState::kStatusRetry, 0, 1);
}
} // namespace
