// The results after a hunt on the hunt game with a story level: the level's end opens them,
// the contract's verdict, the shot report counted up from the HUD's score with its tickers,
// the cash, XP and gold paid once and saved, a repeating contract made afresh, and Home and Retry.

#include "HuntGame/GameStates/Hunt/DabbetHunterPostHuntState.h"

#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/Manager/DabbetHunterContracts.h"
#include "HuntGame/Manager/DabbetHunterMissions.h"
#include "KestEngine/SharedEngine/Audio/OpenAL/OpenALLoopbackAudio.h"
#include "KestGame/GameStates/PanelTransitions.h"
#include "KestGame/Manager/PlayerInventory/InventoryTestSupport.h"
#include "KestGame/Manager/Shop/Shop.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Objects/Achievement/Achievement.h"
#include "KestGame/Objects/Achievement/AchievementRewards.h"
#include "Platform/PlatformContentPlacements.h"
#include "tests/HuntGame/GameStates/Hunt/HuntStatesTestSupport.h"
#include "Support/KestTestAudio.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Headless: OpenAL Soft's null backend, unless the caller chose another (before OpenAL starts).
const int kNullDriver = setenv("ALSOFT_DRIVERS", "null", 0);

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

    /// The hunt's World on the state list with the story level made in it (its hunt HUD too).
    World* StartHunt()
    {
        m_World = new World();
        m_Game->PushState(m_World, kPlaceBottom);
        m_Story->OnLevelCreate(m_World);
        return m_World;
    }
    /// The hunt's end as the story level reports it: the results pushed above the World.
    DabbetHunterPostHuntState* EndHunt()
    {
        if (!m_World)
        {
            m_World = new World();
            m_Game->PushState(m_World, kPlaceBottom);
        }
        if (!m_Story->PushLevelCompleteState(m_World, m_Game->GetCamera(1)))
            return nullptr;
        return NodeCast<DabbetHunterPostHuntState>(m_Game->FindLevelWinState());
    }
    /// The results of this hunt gone and the next hunt's World still to come.
    void ClearStates()
    {
        m_Game->RemoveAllStates();
        m_World = nullptr;
    }
    /// Frames until the results are shown and the buttons are out; false when they never are.
    /// With closeLevelUps a level-up on the way is closed as the player would close it.
    bool RunResults(DabbetHunterPostHuntState* results, bool closeLevelUps = false)
    {
        for (int i = 0; i < 300; ++i)
        {
            if (!results->IsResultsRunning() && results->GetStripState() == 9 && !results->IsPanelBusy())
                return true;
            GameState* levelUp = closeLevelUps ? m_Game->FindStateByName("LevelUpState") : nullptr;
            if (levelUp)
                m_Game->RemoveState(levelUp);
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
    World* m_World = nullptr;
};

/// The results with the engine's audio system: the loopback device in synchronous mode, the
/// two tickers written as sound files.
class HuntPostHuntSoundTest : public HuntPostHuntTest
{
protected:
    void AfterSetUp() override
    {
        (void)kNullDriver;
        HuntPostHuntTest::AfterSetUp();
        const std::string tone = KestReadFile(AudioDataDir() + "/tone_mono_22050.ogg");
        ASSERT_FALSE(tone.empty());
        Write("audio/effects/UI/Ticker.ogg", tone);
        Write("audio/effects/UI/CashTicker.ogg", tone);
        ASSERT_EQ(1, m_Audio.Init());
    }
    void BeforeTearDown() override
    {
        // The results let go of their sounds before the audio system stops.
        HuntPostHuntTest::BeforeTearDown();
        m_Audio.Shutdown();
    }
    /// A game frame, then the audio system's.
    void SoundFrame()
    {
        Frame();
        m_Audio.GetThreadContext()->PostTick();
        m_Audio.Update(1.0f / 32.0f);
    }
    static bool Sounding(KestSfxHandle& sound)
    {
        return (sound.GetStatus() & (kAudioPlayRequested | kAudioPlaying)) != 0;
    }

    OpenALLoopbackAudio m_Audio{kAudioThreadingSynchronous, 44100};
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
    for (int i = 0; i < 100 && !m_Game->FindStateByName("LevelUpState"); ++i)
        Frame();
    EXPECT_EQ(level + 1, m_Inventory->GetXPLevel());
    EXPECT_EQ(2, results->GetGold());
    EXPECT_EQ(gold + 2, m_Inventory->GetPremiumCurrency());
    EXPECT_NE(nullptr, m_Game->FindStateByName("LevelUpState"));
}

// A close at any moment of the results keeps the whole result or none of it: the contract's
// reward, the cash, XP and gold are all in the inventory as the results open, and the one save
// that may write from then on holds them with the completed mission. The count-up saves nothing.
TEST_F(HuntPostHuntTest, TheWholeResultIsPaidAsTheResultsOpenAndWrittenInOneSave)
{
    Achievement* contract = LoadPaidContract(40);
    ASSERT_NE(nullptr, contract);
    contract->SetComplete(true);
    const int32_t need = m_Game->GetXpForLevel(m_Inventory->GetXPLevel());
    ASSERT_GT(need, 20);
    m_Inventory->AddXP(need - 10, false);
    const int32_t coins = m_Inventory->GetCoins();
    const int32_t gold = m_Inventory->GetPremiumCurrency();
    const int32_t level = m_Inventory->GetXPLevel();
    struct Written
    {
        int32_t coins, gold, level;
        bool complete;
    };
    std::vector<Written> written;
    m_Game->m_OnWritingSave = [&]() {
        written.push_back({m_Inventory->GetCoins(), m_Inventory->GetPremiumCurrency(), m_Inventory->GetXPLevel(),
                           contract->IsComplete()});
    };

    DabbetHunterPostHuntState* results = EndHunt();
    ASSERT_NE(nullptr, results);
    ASSERT_EQ(1u, written.size()) << "the results opened with " << written.size() << " saves";
    const int32_t paid = coins + 40 + results->GetCash();
    EXPECT_LT(0, results->GetCash());
    EXPECT_EQ(paid, written[0].coins) << "the save as the results open lacks coins the hunt earned";
    EXPECT_EQ(gold + 2, written[0].gold);
    EXPECT_EQ(level + 1, written[0].level);
    EXPECT_TRUE(written[0].complete);

    ASSERT_TRUE(RunResults(results, true));
    EXPECT_EQ(1u, written.size()) << "the count-up saved";
    EXPECT_EQ(paid, m_Inventory->GetCoins()) << "the count-up paid again";
    EXPECT_EQ(gold + 2, m_Inventory->GetPremiumCurrency());
    EXPECT_EQ(level + 1, m_Inventory->GetXPLevel());
    EXPECT_EQ(std::to_string(results->GetCash()), Text(results->GetText(DabbetHunterPostHuntState::kTextCash)));
    EXPECT_EQ("2", Text(results->GetText(DabbetHunterPostHuntState::kTextGold)));
    m_Game->m_OnWritingSave = nullptr;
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
TEST_F(HuntPostHuntTest, TheBaseScoreIsTheLevelsScoreWhateverThePlayModeAndTheHudTallies)
{
    StartHunt();
    DabbetHunterHUD* hud = DabbetHunterHUD::FindCurrent();
    ASSERT_NE(nullptr, hud);
    const int32_t scores[4] = {10, 25, 50, 100};
    hud->GetTallies().AddShootingTarget("Target", "Target", scores);
    const TypeId target = TypeName("Target").id;
    for (int sector : {0, 0, 3})
        hud->GetTallies().RecordTargetHit(target, sector);
    // The level's own score (what the score box shows and the score condition hears) is the
    // hunt's, in a target hunt as in a creature hunt: a wreck's points count with the rest.
    m_Story->AddScore(1250);
    const int32_t levelScore = m_Story->GetScore();
    for (int playMode : {1, 0})
    {
        m_Story->SetPlayMode(playMode);
        DabbetHunterPostHuntState* results = EndHunt();
        ASSERT_NE(nullptr, results);
        ASSERT_TRUE(RunResults(results, true)) << playMode;
        EXPECT_EQ(levelScore, results->GetBaseScore()) << playMode;
        m_Game->RemoveState(results);
    }
}

TEST_F(HuntPostHuntTest, ATimedContractEarnsTheWholeSecondsLeftWhenItsQuotaWasMet)
{
    const struct
    {
        float limit;
        float quotaMet;  // 0: never recorded, so met as the hunt ended
        float ended;
        float limitAtTheEnd;  // more than limit: time bought at the time-up, after the quota
        int seconds;
        const char* score;
    } cases[] = {{150.0f, 42.6f, 150.0f, 150.0f, 107, "5,350"},
                 {60.0f, 59.5f, 60.0f, 60.0f, 0, "0"},
                 {60.0f, 75.0f, 75.0f, 75.0f, 0, "0"},
                 {150.0f, 0.0f, 100.4f, 150.0f, 49, "2,450"},
                 {150.0f, 0.0f, 150.0f, 150.0f, 0, "0"},
                 // Met with the clock at 0:02; 55 s bought at the time-up were never left then.
                 {120.0f, 118.0f, 175.0f, 175.0f, 2, "100"}};
    for (const auto& c : cases)
    {
        Achievement* contract = LoadPaidContract(40);
        ASSERT_NE(nullptr, contract);
        contract->SetComplete(true);
        m_Story->SetTimeLimit(c.limit);
        // As the HUD's status panel records it when it sees the quota met.
        m_Story->ClearQuotaMet();
        if (c.quotaMet > 0.0f)
            m_Story->SetQuotaMetTime(c.quotaMet);
        m_Story->SetTimeLimit(c.limitAtTheEnd);
        m_Story->SetElapsedTime(c.ended);
        DabbetHunterPostHuntState* results = EndHunt();
        ASSERT_NE(nullptr, results);
        ASSERT_TRUE(RunResults(results, true)) << c.limit << " " << c.quotaMet;
        EXPECT_EQ(c.seconds, results->GetTimeBonusSeconds()) << c.limit << " " << c.quotaMet;
        EXPECT_EQ(c.score, Text(results->GetText(DabbetHunterPostHuntState::kTextScore))) << c.limit;
        ClearStates();
    }
}

TEST_F(HuntPostHuntTest, AReplayEarnsTheClockLeftWhenThisHuntMetTheGoalButNoSecondReward)
{
    // A mission complete before the hunt began asks for two hits on "Target": its time bonus
    // is the clock left when this hunt's hits reached two, none when they never did, and its
    // reward is never paid again.
    const struct
    {
        const char* what;
        int hits;
        float quotaMet;  // 0: the HUD never saw the goal met
        int seconds;
    } cases[] = {{"met at 0:40 with 150 s", 2, 40.0f, 110},
                 {"met at the start", 2, 0.0f, 150},
                 {"met as the hunt ended", 2, -1.0f, 29},
                 {"never met", 1, -1.0f, 0}};
    for (const auto& c : cases)
    {
        LoadContract("MissionCategory=\"Range\"",
                     "<Condition Name=\"ShootingGalleryTargetHitCondition\" Guid=\"401\" CountStored=\"2\" "
                     "Count=\"2\" DirName=\"Target\"/>");
        Achievement* contract = m_Game->GetMissionManager()->GetCurrentGroup()->GetActiveAchievement(0);
        ASSERT_NE(nullptr, contract);
        CoinAchievementReward* reward = new CoinAchievementReward();
        reward->m_bManaged = reward->m_bHeapOwned = true;
        reward->SetCount(1000);
        contract->AddReward(reward);
        contract->SetComplete(true);
        contract->SetCompleteAtAttemptStart(true);
        StartHunt();
        m_Story->SetTimeLimit(150.0f);
        DabbetHunterHUD* hud = DabbetHunterHUD::FindCurrent();
        ASSERT_NE(nullptr, hud);
        const int32_t scores[4] = {10, 25, 50, 100};
        hud->GetTallies().AddShootingTarget("Target", "Target", scores);
        for (int i = 0; i < c.hits; ++i)
            hud->GetTallies().RecordTargetHit(TypeName("Target").id, 0);
        m_Story->ClearQuotaMet();
        if (c.quotaMet >= 0.0f)
            m_Story->SetQuotaMetTime(c.quotaMet);
        m_Story->SetElapsedTime(121.0f);
        const int32_t coins = m_Inventory->GetCoins();
        DabbetHunterPostHuntState* results = EndHunt();
        ASSERT_NE(nullptr, results);
        ASSERT_TRUE(RunResults(results, true)) << c.what;
        EXPECT_EQ(c.seconds, results->GetTimeBonusSeconds()) << c.what;
        EXPECT_EQ(std::to_string(c.seconds) + " (x50)", Text(results->GetText(DabbetHunterPostHuntState::kTextTime)))
            << c.what;
        // The hunt's cash only (at most a quarter of the reward), never the reward itself.
        EXPECT_LE(m_Inventory->GetCoins() - coins, 250) << c.what;
        EXPECT_NE("CONTRACT FAILED!", Text(results->GetTitle())) << c.what;
        ClearStates();
    }
}

TEST_F(HuntPostHuntTest, ARepeatingContractIsMadeAfreshOnceItPaysAndALastOneStaysComplete)
{
    for (int number : {2, 0})
    {
        Write("Missions/Missions.xml",
              "<KestXMLDescriptiveNodeFile Version=\"1\"><MissionManager Name=\"MissionManager\">"
              "<AchievementGroup Name=\"AchievementGroup\" Guid=\"40\" GroupName=\"Contracts\">"
              "<Achievement Name=\"DabbetHunterGeneratedAchievement\" Guid=\"400\" Number=\"" +
                  std::to_string(number) +
                  "\"><Condition Name=\"CharacterDeathCondition\" Guid=\"401\" CountStored=\"1\" Count=\"1\" "
                  "CharacterName=\"DabbetBuck\"/><AchievementReward Name=\"CoinAchievementReward\" "
                  "ItemCount=\"40\"/></Achievement></AchievementGroup></MissionManager></KestXMLDescriptiveNodeFile>");
        // Each case starts from its own contract, not the one the previous case saved.
        std::filesystem::remove(std::string(m_Dir / MissionManager::kActiveFile));
        std::filesystem::remove(std::string(m_Dir / MissionManager::kProgressFile));
        MissionManager* missions = m_Game->GetMissionManager();
        ASSERT_TRUE(missions->Load());
        missions->SetCurrentGroup(missions->FindGroup("Contracts"));
        ASSERT_NE(nullptr, missions->GetCurrentGroup());
        if (missions->GetCurrentGroup()->GetNumActiveAchievements() == 0)
            missions->GetCurrentGroup()->SetActive(true, 1);
        Achievement* active = missions->GetCurrentGroup()->GetActiveAchievement(0);
        ASSERT_NE(nullptr, active);
        ASSERT_EQ(*DabbetHunterGeneratedAchievement::StaticType(), *active->GetType());
        DabbetHunterGeneratedAchievement* contract = static_cast<DabbetHunterGeneratedAchievement*>(active);
        contract->SetComplete(true);
        const int32_t coins = m_Inventory->GetCoins();

        DabbetHunterPostHuntState* results = EndHunt();
        ASSERT_NE(nullptr, results);
        ASSERT_TRUE(RunResults(results, true)) << number;
        // Paid before it was made afresh.
        EXPECT_EQ(40, results->GetContractCoinReward()) << number;
        EXPECT_EQ(coins + 40 + results->GetCash(), m_Inventory->GetCoins()) << number;
        EXPECT_EQ(number == 0, contract->IsComplete()) << number;
        EXPECT_EQ(number == 0 ? 0 : number - 1, contract->GetNumber()) << number;
        ClearStates();
    }
}

TEST_F(HuntPostHuntSoundTest, TheShotReportCountsUpWithTheTickerAndTheCashWithItsOwn)
{
    Achievement* contract = LoadPaidContract(40);
    ASSERT_NE(nullptr, contract);
    contract->SetComplete(true);
    DabbetHunterPostHuntState* results = EndHunt();
    ASSERT_NE(nullptr, results);

    // Nothing to count before the time: no accuracy, no score, no ticker.
    for (int i = 0; i < 100 && results->GetShownTime() == 0; ++i)
    {
        EXPECT_FALSE(Sounding(results->GetTickerSound())) << i;
        EXPECT_EQ(0, results->GetShownScore());
        SoundFrame();
    }
    // 45 seconds at 200 a second, 6.25 a frame of 1/32 s; the score eases after the bonus.
    std::vector<int> times;
    int lastScore = 0;
    while (times.empty() || times.back() != 45)
    {
        ASSERT_LT(times.size(), 20u);
        times.push_back(results->GetShownTime());
        EXPECT_EQ(std::to_string(times.back()) + " (x50)", Text(results->GetText(DabbetHunterPostHuntState::kTextTime)));
        EXPECT_TRUE(Sounding(results->GetTickerSound())) << times.back();
        EXPECT_LE(lastScore, results->GetShownScore());
        EXPECT_LT(results->GetShownScore(), times.back() * 50);
        lastScore = results->GetShownScore();
        SoundFrame();
    }
    EXPECT_EQ((std::vector<int>{6, 12, 18, 25, 31, 37, 43, 45}), times);
    EXPECT_FALSE(Sounding(results->GetCashTickerSound()));

    // The cash (performance 0.25 of at most 10) eases up to 2 with the cash ticker.
    std::vector<int> cash;
    for (int i = 0; i < 100 && (cash.empty() || cash.back() != 2); ++i)
    {
        SoundFrame();
        const int shown = std::stoi(Text(results->GetText(DabbetHunterPostHuntState::kTextCash)));
        if (shown > 0 && (cash.empty() || cash.back() != shown))
        {
            cash.push_back(shown);
            EXPECT_TRUE(Sounding(results->GetCashTickerSound())) << shown;
        }
    }
    EXPECT_EQ((std::vector<int>{1, 2}), cash);
    ASSERT_TRUE(RunResults(results));
    EXPECT_EQ("2,250", Text(results->GetText(DabbetHunterPostHuntState::kTextScore)));
    EXPECT_EQ("20", Text(results->GetText(DabbetHunterPostHuntState::kTextXp)));
}
} // namespace

TEST_F(HuntPostHuntTest, WithARunnerOrTimedHudTheBaseScoreIsTheLevelsScore)
{
    // These HUDs tally nothing; every kill of their hunts adds to the level's score.
    for (const char* hudType : {"DabbetHunterRunnerHUD", "DabbetHunterTimedModeHUD"})
    {
        SCOPED_TRACE(hudType);
        TiXmlDocument document;
        document.Parse(("<Definition><LevelParams HUDType=\"" + std::string(hudType) + "\"/></Definition>").c_str());
        ASSERT_TRUE(m_Story->ReadDefinition(document.RootElement()));
        StartHunt();
        ASSERT_EQ(TypeName(hudType).id, *m_World->GetCurrentLevelHUD()->GetType());
        m_Story->SetScore(1150);
        DabbetHunterPostHuntState* results = EndHunt();
        ASSERT_NE(nullptr, results);
        ASSERT_TRUE(RunResults(results, true));
        EXPECT_EQ(1150, results->GetBaseScore());
        EXPECT_EQ("1,150", Text(results->GetText(DabbetHunterPostHuntState::kTextScore)));
        ClearStates();
    }
}
