// Bounty-board contracts generated in a running game: the hunt's mission manager, its theme
// groups and level lists, the creature definitions and the engine's one random generator.
#include "HuntMissionTestSupport.h"

#include "KestEngine/Base/Misc/KestDescriptiveXml.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestGame/Objects/Achievement/AchievementGroup.h"
#include "KestGame/Objects/Achievement/AchievementRewards.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "Support/KestLevelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
/// The hunt's creatures as the test decides them.
class TestCreatures : public HuntCreatureQueries
{
public:
    void GetHuntCreatureTypes(Achievement* achievement, TypeName out[6]) override
    {
        (void)achievement;
        for (int i = 0; i < 6; ++i)
            out[i] = TypeName(m_Names[i]);
    }
    int GetHuntAverageScore(Achievement*) override { return m_AverageScore; }
    int GetHuntAverageHealth(Achievement*) override { return m_AverageHealth; }
    bool IsContractTargetCreature(const TypeName& type) override { return m_Targets.count(type.id.code) != 0; }
    bool IsBirdOrSmallCreature(const TypeName& type) override { return m_BirdsOrSmall.count(type.id.code) != 0; }
    bool IsPredator(const TypeName& type) override { return m_Predators.count(type.id.code) != 0; }

    void SetNames(const char* a, const char* b, const char* c, const char* d, const char* e, const char* f)
    {
        const char* names[6] = {a, b, c, d, e, f};
        for (int i = 0; i < 6; ++i)
            m_Names[i] = names[i];
    }

    const char* m_Names[6] = {"DabbetBuck", "DabbetBuck", "DabbetDoe", "Carrot", "Wolf", "SeitanBird"};
    int m_AverageScore = 0;
    int m_AverageHealth = 0;
    std::set<uint32_t> m_Targets{TypeName("DabbetBuck").id.code, TypeName("DabbetDoe").id.code,
                                 TypeName("Carrot").id.code};
    std::set<uint32_t> m_BirdsOrSmall{TypeName("Carrot").id.code, TypeName("SeitanBird").id.code};
    std::set<uint32_t> m_Predators{TypeName("Wolf").id.code};
};

/// The contract of the state 0x0000123400005678 with three series missions of the first theme
/// done: the seed is divisible by 3, so it is played a theme ahead ("Forest"); the root draw
/// 0.19 picks the shooting range, 0.96 its plain targets, 0.07 a score; the lighting draw
/// 0.21 gives day; points 300 + x mod 101 = 367; completion text 6; 100 coins drawn to 60.
const char* const kGoldenContract = R"(<KestXMLDescriptiveNodeFile Version="1">
    <Achievement Name="DabbetHunterGeneratedAchievement" Guid="900" MissionCategory="Contract" MissionName="Score 367 points at the shooting range" MissionCompleteText="Well done. That dripping carcass really is something to admire." Arg0="" Arg1="" Arg2="" MissionIconPath="" GameCenterName="" Number="-1" RandomSeed="20014547621496">
        <Condition Name="LevelScoreCondition" Guid="1886038795" CountStored="1" Count="1" Accumulative="false" Consecutive="false" IconSceneGraphFileName="" Score="367" PlayerOneAccuracy="-1" />
        <Condition Name="LevelStartCondition" Guid="0" CountStored="1" Count="1" Accumulative="false" Consecutive="false" IconSceneGraphFileName="" ListDirName="Forest" LevelName="" LevelType="" />
        <AchievementInformation Name="DabbetHunterLevelAchievementInformation" PlayMode="TargetsDefault" LightingMode="Day" CharacterToUse="" />
        <AchievementReward Name="CoinAchievementReward" IconSceneGraphFileName="" ItemCount="60" />
        <AchievementActivation Name="DabbetHunterWeaponAchievementActivation" Required="true" WeaponCategory="Sniper Rifle" WeaponRentalName="" CartridgeSize="0" CartridgeChangeTime="340282346638528859811704183484516925440.000000" DamageAmount="0" FireDelay="340282346638528859811704183484516925440.000000" PrimaryOnly="false" />
        <AchievementActivation Name="PlayerInventoryAchievementActivation" Required="true" ItemGroup="eref" ItemName="EnergyRefill" />
    </Achievement>
</KestXMLDescriptiveNodeFile>
)";

const char* const kListNames[4] = {"Meadow", "Forest", "Swamp", "Mountain"};

class DabbetHunterContractsTest : public HuntMissionFixture
{
protected:
    /// The missions read, and their files written as the game's first save after a start writes them.
    bool LoadAndSave() { return Missions()->Load() && Missions()->WriteProgress(); }
    void AfterSetUp() override
    {
        HuntMissionFixture::AfterSetUp();
        m_PreviousQueries = SetHuntCreatureQueries(&m_Creatures);
        m_SavedState = KestRandom::GetState();
        AddCreature("DabbetBuck", "Buck", 40, 100);
        AddCreature("DabbetDoe", "Doe", 30, 50);
        AddCreature("Carrot", "Carrot", 10, 20);
        AddCreature("Wolf", "Wolf", 80, 300);
        AddCreature("SeitanBird", "Seitan Bird", 5, 25);
        LoadLevelLists();
    }
    void BeforeTearDown() override
    {
        SetHuntCreatureQueries(m_PreviousQueries);
        KestRandom::Seed(m_SavedState);
        HuntMissionFixture::BeforeTearDown();
    }
    void AddCreature(const char* name, const char* displayName, int health, int score)
    {
        const std::string dir = std::string("Character/") + name + "/";
        Write(dir + "Definition.xml", "<Definition><Params /></Definition>");
        CharacterDefinition* definition =
            m_Game->GetCharacterResourceManager().AddDefinition(name, dir.c_str(), displayName);
        ASSERT_TRUE(definition);
        definition->m_DefaultHealth = health;
        definition->m_DefaultScore = score;
    }
    /// Four themes, each with a story "Level 01" of 60 seconds.
    void LoadLevelLists()
    {
        RegisterTestLevelClass();
        std::string catalogue = "<?xml version=\"1.0\" ?><Levels>";
        for (const char* list : kListNames)
            catalogue += std::string("<LevelList DirectoryName=\"") + list + "\" DisplayName=\"" + list +
                         "\"><LeaderboardInfo /><LevelSet Type=\"Story\" DisplayName=\"Story\"><LeaderboardInfo />"
                         "<Level Type=\"TestLevel\" LevelName=\"Level 01\" LevelDuration=\"60\" Unlocked=\"true\">"
                         "<LeaderboardInfo /></Level></LevelSet></LevelList>";
        Write("Levels/Levels.xml", catalogue + "</Levels>");
        ASSERT_TRUE(m_Game->GetLevelMgr().Load("Levels//Levels.xml"));
    }
    /// Theme groups 0..3 whose series have the given numbers of missions done (of 20), with a
    /// coin reward of 200 on each series mission; then the persistent group with one contract.
    void LoadMissions(const std::vector<int>& done, const char* contractNumber = "-1", int contracts = 1)
    {
        std::string groups;
        for (size_t theme = 0; theme < done.size(); ++theme)
        {
            std::string series;
            for (int i = 0; i < 20; ++i)
            {
                const std::string open = i < done[theme] ? "" :
                    "<Condition Name=\"CharacterDeathCondition\" Guid=\"3\" CountStored=\"1\" CharacterName=\"Wolf\" />";
                series += Mission(unsigned(1000 * (theme + 1) + size_t(i)),
                                  open + "<AchievementReward Name=\"CoinAchievementReward\" ItemCount=\"200\" />");
            }
            groups += Group(unsigned(10 + theme), ("Theme " + std::to_string(theme)).c_str(),
                            Group(unsigned(100 + theme), "Hunting Series", series));
        }
        std::string offered;
        for (int i = 0; i < contracts; ++i)
            offered += "<Achievement Name=\"DabbetHunterGeneratedAchievement\" Guid=\"" + std::to_string(900 + i) +
                       "\" Number=\"" + contractNumber + "\" />";
        groups += Group(9, "Persistent", offered);
        Write("Missions/Missions.xml", Table(groups));
        // Each table starts from its own contracts and progress, not those a previous load saved.
        std::filesystem::remove(std::string(m_Dir / MissionManager::kActiveFile));
        std::filesystem::remove(std::string(m_Dir / MissionManager::kProgressFile));
        ASSERT_TRUE(LoadAndSave());
    }
    DabbetHunterGeneratedAchievement* Contract()
    {
        return static_cast<DabbetHunterGeneratedAchievement*>(Missions()->FindGroup("Persistent")->GetAchievement(0));
    }
    static DabbetHunterLevelAchievementInformation* Info(Achievement* a)
    {
        std::vector<DabbetHunterLevelAchievementInformation*> found =
            a->GetInformationOfType<DabbetHunterLevelAchievementInformation>();
        return found.size() == 1 ? found[0] : nullptr;
    }
    static WeaponAchievementActivation* Weapon(Achievement* a)
    {
        auto found = a->GetActivations().find(*DabbetHunterWeaponAchievementActivation::StaticType());
        return found == a->GetActivations().end() ? nullptr
                                                   : static_cast<WeaponAchievementActivation*>(found->second.Get());
    }
    static std::string ListOf(Achievement* a)
    {
        std::vector<LevelStartCondition*> starts = a->GetChildrenOfType<LevelStartCondition>();
        return starts.empty() ? std::string("<none>") : std::string(starts[0]->GetListDirName());
    }
    /// Counts per kill condition, in condition order.
    static std::vector<int> KillCounts(Achievement* a)
    {
        std::vector<int> counts;
        for (CharacterDeathCondition* c : a->GetChildrenOfType<CharacterDeathCondition>())
            counts.push_back(c->GetTargetCount());
        return counts;
    }

    /// A weapon of the category on the shop's shelf.
    void AddShopWeapon(const std::string& name, int category, bool strong)
    {
        WeaponInfo* info = m_Catalogue.Add(name.c_str(), category, strong ? 900 : 100);
        info->m_CartridgeSize = strong ? 10 : 1;
        info->m_FireDelay = strong ? 0.1f : 1.0f;
        info->m_CartridgeChangeTime = 0.0f;
        info->m_DamageAmt = strong ? 1000 : 1;
        ShopItemWeapon* item = new ShopItemWeapon();
        item->SetItemName(name.c_str());
        item->SetWeapon(info);
        item->m_Cost = float(info->m_Cost);
        m_Game->GetShop().GetCategory(Shop::kCategoryWeapons)->GetItems().push_back(item);
    }
    /// What keeps a contract from being played as its card reads: no level, a creature with no
    /// name, a goal of nothing, no goal at all (empty when it can be played).
    static std::string Unplayable(Achievement* a)
    {
        const std::string name = a->GetMissionNameFormat() ? a->GetMissionNameFormat() : "";
        if (a->GetChildrenOfType<LevelStartCondition>().empty())
            return "\"" + name + "\" names no level";
        int goals = 0;
        for (CharacterDeathCondition* c : a->GetChildrenOfType<CharacterDeathCondition>())
        {
            if (!c->GetCharacterName() || !c->GetCharacterName()[0] || c->GetTargetCount() < 1)
                return "\"" + name + "\" asks for a creature with no name";
            ++goals;
        }
        for (LevelScoreCondition* c : a->GetChildrenOfType<LevelScoreCondition>())
        {
            if (c->GetScore() <= 0)
                return "\"" + name + "\" has a score goal of " + std::to_string(c->GetScore());
            ++goals;
        }
        goals += int(a->GetChildrenOfType<ShootingGalleryTargetHitCondition>().size());
        return goals > 0 ? std::string() : "\"" + name + "\" has no goal";
    }

    TestCreatures m_Creatures;
    HuntCreatureQueries* m_PreviousQueries = nullptr;
    uint64_t m_SavedState = 0;
};

TEST_F(DabbetHunterContractsTest, AGenerationFromASetStateIsTheSameContractAndItsSeedReadsBack)
{
    LoadMissions({3});
    const uint64_t state = 0x0000123400005678ull;
    KestRandom::Seed(state);
    ASSERT_TRUE(Contract()->Generate());
    EXPECT_EQ(state, Contract()->GetSeed());

    DescriptiveXmlWriter writer;
    ASSERT_TRUE(writer.Open("Contract.xml", FileLocationDocuments));
    writer.WriteNode("Achievement", Contract());
    ASSERT_TRUE(writer.Close());
    const std::string written = ReadDocument("Contract.xml");
    EXPECT_EQ(kGoldenContract, written);

    // The same state and progress give the same contract.
    KestRandom::Seed(state);
    ASSERT_TRUE(Contract()->Generate());
    ASSERT_TRUE(writer.Open("Again.xml", FileLocationDocuments));
    writer.WriteNode("Achievement", Contract());
    ASSERT_TRUE(writer.Close());
    EXPECT_EQ(written, ReadDocument("Again.xml"));

    // "ActiveMissions.xml" keeps the seed of the generation's start.
    ASSERT_TRUE(Missions()->WriteProgress());
    ActiveMissions active;
    ASSERT_TRUE(active.Read());
    ASSERT_EQ(1u, active.GetCount());
    ASSERT_EQ(*DabbetHunterGeneratedAchievement::StaticType(), *active.Get(0)->GetType());
    EXPECT_EQ(state, static_cast<GeneratedAchievement*>(active.Get(0))->GetSeed());
    EXPECT_STREQ(Contract()->GetMissionNameFormat(), active.Get(0)->GetMissionNameFormat());
}

// Two contracts on offer generated from the same state would read and play alike: the second
// is drawn again until it differs.
TEST_F(DabbetHunterContractsTest, NoTwoContractsOnOfferAreAlike)
{
    LoadMissions({0}, "-1", 2);
    AchievementGroup* group = Missions()->FindGroup("Persistent");
    ASSERT_EQ(2, group->CountAchievements());
    auto* first = static_cast<DabbetHunterGeneratedAchievement*>(group->GetAchievement(0));
    auto* second = static_cast<DabbetHunterGeneratedAchievement*>(group->GetAchievement(1));
    for (uint64_t seed = 1; seed <= 12; ++seed)
    {
        KestRandom::Seed(seed * 6151u);
        ASSERT_TRUE(first->Generate());
        KestRandom::Seed(seed * 6151u);
        ASSERT_TRUE(second->Generate());
        const bool alike = std::string(first->GetMissionNameFormat()) == second->GetMissionNameFormat() &&
                           Info(first) && Info(second) && Info(first)->GetPlayMode() == Info(second)->GetPlayMode() &&
                           Info(first)->GetLightingMode() == Info(second)->GetLightingMode();
        EXPECT_FALSE(alike) << "seed " << seed << ": both offer \"" << first->GetMissionNameFormat() << "\"";
    }
}

// A contract renewed while it is on offer (its use paid at the results) shows its reward's icon
// as the first one did: the pause menu and the briefing draw the reward and the goals with them.
TEST_F(DabbetHunterContractsTest, AContractRenewedOnOfferHasItsIcons)
{
    for (const char* icon : {"UI/Icons/CoinContractIcon.xml", "UI/Icons/ScoreContractIcon.xml"})
        Write(icon, "<?xml version=\"1.0\" ?>\n<KestXMLNodeFile Version=\"1\"><scnn Name=\"icon\"/></KestXMLNodeFile>");
    LoadMissions({3});
    AchievementGroup* group = Missions()->FindGroup("Persistent");
    ASSERT_TRUE(group->IsActive());
    const std::vector<Achievement*>& active = group->GetActiveAchievements();
    ASSERT_NE(active.end(), std::find(active.begin(), active.end(), Contract()));
    int scoreGoals = 0;
    for (uint64_t seed = 1; seed <= 24; ++seed)
    {
        KestRandom::Seed(seed * 7717u);
        ASSERT_TRUE(Contract()->ConsumeUse());
        auto reward = Contract()->GetRewards().find(*CoinAchievementReward::StaticType());
        ASSERT_NE(Contract()->GetRewards().end(), reward);
        EXPECT_LT(0, reward->second->GetIconNode()->GetChildCount()) << "seed " << seed << ": the reward has no icon";
        // A score goal's row in the briefing is drawn with its icon.
        for (LevelScoreCondition* goal : Contract()->GetChildrenOfType<LevelScoreCondition>())
        {
            EXPECT_NE(nullptr, goal->GetIcon()) << "seed " << seed << ": the score goal has no icon";
            ++scoreGoals;
        }
    }
    EXPECT_LT(0, scoreGoals) << "no score goal among the contracts";
}

TEST_F(DabbetHunterContractsTest, TheTablesContractIsMadeForThePlayersSavedProgressAndASavedContractStaysAsSaved)
{
    // The table has every series open; the player's "Missions.xml" has the first series done.
    LoadMissions({0, 0, 0});
    std::string items;
    for (int i = 0; i < 20; ++i)
        items += "<AchievementSaveDataItem Name=\"AchievementSaveDataItem\" Guid=\"" + std::to_string(1000 + i) +
                 "\" Complete=\"true\"/>";
    const std::string progress = "<KestXMLDescriptiveNodeFile Version=\"1\"><AchievementGroupSaveData "
                                 "Name=\"AchievementGroupSaveData\">" + items + "</AchievementGroupSaveData>"
                                 "</KestXMLDescriptiveNodeFile>";
    Write(MissionManager::kProgressFile, progress);
    std::filesystem::remove(std::string(m_Dir / MissionManager::kActiveFile));
    for (uint64_t seed : {1ull, 2ull, 3ull})
    {
        KestRandom::Seed(seed * 7919u);
        std::filesystem::remove(std::string(m_Dir / MissionManager::kActiveFile));
        ASSERT_TRUE(LoadAndSave());
        // The second theme's: no series mission of it is done, so no seed looks ahead.
        EXPECT_EQ("Forest", ListOf(Contract())) << "seed " << seed;
        EXPECT_FALSE(Contract()->IsComplete());
        EXPECT_EQ(-1, Contract()->GetNumber());
    }

    // Its save holds it: a load with more progress keeps it as it was saved.
    const std::string saved = ReadDocument(MissionManager::kActiveFile);
    const uint64_t seed = Contract()->GetSeed();
    const std::string name = Contract()->GetMissionNameFormat();
    std::string more = items;
    for (int i = 0; i < 20; ++i)
        more += "<AchievementSaveDataItem Name=\"AchievementSaveDataItem\" Guid=\"" + std::to_string(2000 + i) +
                "\" Complete=\"true\"/>";
    Write(MissionManager::kProgressFile, "<KestXMLDescriptiveNodeFile Version=\"1\"><AchievementGroupSaveData "
                                         "Name=\"AchievementGroupSaveData\">" + more + "</AchievementGroupSaveData>"
                                         "</KestXMLDescriptiveNodeFile>");
    KestRandom::Seed(0x5151);
    ASSERT_TRUE(LoadAndSave());
    EXPECT_EQ("Forest", ListOf(Contract()));
    EXPECT_EQ(seed, Contract()->GetSeed());
    EXPECT_EQ(name, Contract()->GetMissionNameFormat());
    EXPECT_EQ(saved, ReadDocument(MissionManager::kActiveFile));
    EXPECT_EQ(0x5151u, KestRandom::GetState()) << "the saved contract was generated again";
}

// A contract the player's save holds done is drawn anew as the files are loaded: for the theme
// his progress shows, not the table's (no series done) that stands while the save is read.
TEST_F(DabbetHunterContractsTest, AContractSavedDoneIsDrawnAnewForTheProgressOfThePlayersFiles)
{
    LoadMissions({0, 0, 0});
    std::string items;
    for (int i = 0; i < 20; ++i)
        items += "<AchievementSaveDataItem Name=\"AchievementSaveDataItem\" Guid=\"" + std::to_string(1000 + i) +
                 "\" Complete=\"true\"/>";
    Write(MissionManager::kProgressFile, "<KestXMLDescriptiveNodeFile Version=\"1\"><AchievementGroupSaveData "
                                         "Name=\"AchievementGroupSaveData\">" + items + "</AchievementGroupSaveData>"
                                         "</KestXMLDescriptiveNodeFile>");
    for (uint64_t seed : {1ull, 2ull, 3ull})
    {
        // Saved done (no conditions left) with the seed of a first-theme contract.
        Write(MissionManager::kActiveFile,
              "<KestXMLDescriptiveNodeFile Version=\"1\"><ActiveMissions Name=\"ActiveMissions\">"
              "<Achievement Name=\"DabbetHunterGeneratedAchievement\" Guid=\"900\" Number=\"-1\" RandomSeed=\"42\" />"
              "</ActiveMissions></KestXMLDescriptiveNodeFile>");
        KestRandom::Seed(seed * 7919u);
        ASSERT_TRUE(LoadAndSave());
        EXPECT_EQ("Forest", ListOf(Contract())) << "seed " << seed;
        EXPECT_EQ(seed * 7919u, Contract()->GetSeed()) << "seed " << seed;
        EXPECT_FALSE(Contract()->IsComplete());
        // The save after the load holds the new contract.
        ActiveMissions active;
        ASSERT_TRUE(active.Read());
        ASSERT_EQ(1u, active.GetCount());
        EXPECT_EQ(Contract()->GetSeed(), static_cast<GeneratedAchievement*>(active.Get(0))->GetSeed());
    }
}

TEST_F(DabbetHunterContractsTest, TheFirstThemeWithoutProgressOffersOnlyDaylightSniperHunts)
{
    LoadMissions({0});
    for (uint64_t seed = 1; seed <= 60; ++seed)
    {
        KestRandom::Seed(seed * 7919u);
        ASSERT_TRUE(Contract()->Generate());
        DabbetHunterLevelAchievementInformation* info = Info(Contract());
        ASSERT_TRUE(info);
        const int mode = info->GetPlayMode();
        EXPECT_TRUE(mode == 0 || mode == 4 || mode == 5) << mode;
        EXPECT_EQ(1, info->GetLightingMode());
        ASSERT_TRUE(Weapon(Contract()));
        EXPECT_STREQ("Sniper Rifle", Weapon(Contract())->GetWeaponCategory());
        EXPECT_TRUE(Contract()->GetChildrenOfType<ShootingGalleryTargetHitCondition>().empty());
        EXPECT_EQ("Meadow", ListOf(Contract()));
        EXPECT_STREQ("Contract", Contract()->GetMissionCategory());
        EXPECT_EQ(1u, Contract()->GetActivations().count(*PlayerInventoryAchievementActivation::StaticType()));
        EXPECT_EQ(1u, Contract()->GetRewards().count(*CoinAchievementReward::StaticType()));
    }
}

TEST_F(DabbetHunterContractsTest, FiveSeriesMissionsDoneAddThePlainShootingRangeButNoFlocks)
{
    LoadMissions({5});
    std::set<int> modes;
    for (uint64_t seed = 1; seed <= 200; ++seed)
    {
        // Each a first generation: a contract made before names its own theme.
        KestRandom::Seed(seed * 104729u);
        Contract()->ClearContract();
        ASSERT_TRUE(Contract()->Generate());
        const int mode = Info(Contract())->GetPlayMode();
        modes.insert(mode);
        if (mode != 1)
            continue;
        for (ShootingGalleryTargetHitCondition* c : Contract()->GetChildrenOfType<ShootingGalleryTargetHitCondition>())
        {
            EXPECT_STREQ("Target", c->GetDirName());
        }
    }
    EXPECT_TRUE(modes.count(0) && modes.count(1)) << modes.size();
    for (int mode : modes)
        EXPECT_TRUE(mode == 0 || mode == 1 || mode == 4 || mode == 5) << mode;
}

TEST_F(DabbetHunterContractsTest, ASeedDivisibleByThreeLooksOneThemeAheadExceptFromTheLast)
{
    // Theme 1 with 4 done: a seed divisible by 3 moves the contract to theme 2.
    LoadMissions({20, 4});
    KestRandom::Seed(3u * 0x5151u);
    ASSERT_TRUE(Contract()->Generate());
    EXPECT_EQ("Swamp", ListOf(Contract()));
    EXPECT_EQ(2, Contract()->GetContractTheme());
    KestRandom::Seed(3u * 0x5151u + 1u);
    ASSERT_TRUE(Contract()->Generate());
    EXPECT_EQ("Forest", ListOf(Contract()));

    // Theme 3 has no theme after it: it stays.
    LoadMissions({20, 20, 20, 4});
    KestRandom::Seed(3u * 0x5151u);
    ASSERT_TRUE(Contract()->Generate());
    EXPECT_EQ("Mountain", ListOf(Contract()));
}

TEST_F(DabbetHunterContractsTest, AHuntsScoreGoalIsItsCountTimesTheMeanScoreOfItsCreatures)
{
    // Buck 100 twice and Doe 50 (Carrot and SeitanBird are small; the Wolf, a predator, stays
    // out of a hunt that does not ask for it): 83.3 a creature, 10 to 14 of them. Health counts
    // hits and would make the goal a few dozen points.
    LoadMissions({0});
    for (uint32_t seed : {1u, 2u, 5u, 11u, 97u})
    {
        SCOPED_TRACE(seed);
        Contract()->ClearContract();
        KestRandom::Seed(seed);
        ASSERT_TRUE(Contract()->GenerateContract(0, 2, false, false, 0, false));
        std::vector<LevelScoreCondition*> scores = Contract()->GetChildrenOfType<LevelScoreCondition>();
        ASSERT_EQ(1u, scores.size());
        const int points = scores[0]->GetScore();
        const std::set<int> goals{833, 916, 1000, 1083, 1166};
        EXPECT_EQ(1u, goals.count(points)) << points;
        EXPECT_EQ("Score " + std::to_string(points) + " points", std::string(Contract()->GetMissionName()));
    }
}

TEST_F(DabbetHunterContractsTest, AContractAheadAsksForTheCheapestUnownedWeaponStrongEnoughForIt)
{
    // Per category a cheap weapon of 60 damage a minute and a dear one of 600000.
    for (int category = kWeaponCategorySniperRifle; category <= kWeaponCategoryExplosive; ++category)
        for (int strong = 0; strong < 2; ++strong)
            AddShopWeapon((strong ? "Strong" : "Weak") + std::to_string(category), category, strong != 0);
    m_Creatures.m_AverageScore = 100;
    m_Creatures.m_AverageHealth = 40;
    LoadMissions({20, 4});
    std::set<std::string> categories;
    for (uint64_t n = 1; n <= 40; ++n)
    {
        KestRandom::Seed(3u * (n * 7877u));
        Contract()->ClearContract();
        ASSERT_TRUE(Contract()->Generate());
        ASSERT_EQ("Swamp", ListOf(Contract()));
        WeaponAchievementActivation* weapon = Weapon(Contract());
        ASSERT_TRUE(weapon);
        categories.insert(weapon->GetWeaponCategory());
        int category = 0;
        for (int c = kWeaponCategorySniperRifle; c <= kWeaponCategoryExplosive; ++c)
            if (std::string(m_Catalogue.m_Weapons[size_t(2 * (c - 1))]->GetCategoryName()) == weapon->GetWeaponCategory())
                category = c;
        ASSERT_NE(0, category) << weapon->GetWeaponCategory();
        const int mode = Info(Contract())->GetPlayMode();
        if (mode == 1 || mode == 2)
        {
            EXPECT_EQ(kWeaponCategorySniperRifle, category);
        }
        // Score and kill objectives need more than 60 a minute; target hits need nothing.
        const bool needs = !Contract()->GetChildrenOfType<LevelScoreCondition>().empty() ||
                           !Contract()->GetChildrenOfType<CharacterDeathCondition>().empty();
        EXPECT_EQ((needs ? "The Strong" : "The Weak") + std::to_string(category),
                  std::string(weapon->GetWeaponRentalName()))
            << Contract()->GetMissionNameFormat();
    }
    EXPECT_GE(categories.size(), 3u);
}

// A contract asks for a kind of gun the player can buy: of the shop's two kinds, never one of
// the three it does not sell, in the last theme and a theme ahead alike.
TEST_F(DabbetHunterContractsTest, AContractAsksOnlyForKindsOfGunTheShopSells)
{
    AddShopWeapon("Rifle", kWeaponCategorySniperRifle, false);
    AddShopWeapon("FieldGun", kWeaponCategoryMachineGun, true);
    for (const std::vector<int>& progress : {std::vector<int>{20, 20, 20, 4}, std::vector<int>{20, 20, 4}})
    {
        SCOPED_TRACE("theme " + std::to_string(progress.size() - 1));
        LoadMissions(progress);
        std::set<std::string> categories;
        for (uint64_t n = 1; n <= 150; ++n)
        {
            KestRandom::Seed(n * 7883u);
            ASSERT_TRUE(Contract()->Generate());
            ASSERT_TRUE(Weapon(Contract()));
            categories.insert(Weapon(Contract())->GetWeaponCategory());
        }
        EXPECT_EQ((std::set<std::string>{"Machine Gun", "Sniper Rifle"}), categories);
    }
}

// With every theme's series done there is no theme after the last: the player is offered the
// last theme's contracts, each with a level, creatures with names and a goal above nothing.
TEST_F(DabbetHunterContractsTest, APlayerWithEveryThemeDoneIsOfferedTheLastThemesContracts)
{
    LoadMissions({20, 20, 20, 20});
    std::map<std::string, int> lists;
    for (uint64_t n = 1; n <= 120; ++n)
    {
        KestRandom::Seed(n * 6211u);
        ASSERT_TRUE(Contract()->ConsumeUse());
        ++lists[ListOf(Contract())];
        EXPECT_EQ("", Unplayable(Contract())) << "seed " << n * 6211u;
        EXPECT_EQ(3, Contract()->GetContractTheme());
        EXPECT_EQ(20, Contract()->GetContractSeriesProgress());
    }
    EXPECT_EQ((std::map<std::string, int>{{"Mountain", 120}}), lists);
}

// The score of a hunt without its predators: when every large creature of the row is one, the
// birds and small creatures make it; with none that scores, the contract asks for kills.
TEST_F(DabbetHunterContractsTest, AScoreGoalIsNeverNothing)
{
    LoadMissions({12});
    const struct
    {
        const char* names[6];
        bool stampede;
        bool score;  // a score goal stays (else kills are asked for)
    } cases[] = {
        {{"Wolf", "Wolf", "Wolf", "Wolf", "SeitanBird", "Carrot"}, false, true},
        {{"Wolf", "Wolf", "Wolf", "Wolf", "", ""}, false, false},
        {{"Wolf", "DabbetDoe", "Wolf", "", "", ""}, false, true},
    };
    for (const auto& c : cases)
        for (uint64_t seed : {3ull, 40ull, 555ull})
        {
            SCOPED_TRACE(std::string(c.names[0]) + "," + c.names[1] + "," + c.names[4] + " seed " + std::to_string(seed));
            m_Creatures.SetNames(c.names[0], c.names[1], c.names[2], c.names[3], c.names[4], c.names[5]);
            Contract()->ClearContract();
            Contract()->AddLevelInformation(0, 1, "");
            KestRandom::Seed(seed);
            ASSERT_TRUE(Contract()->GenerateContract(0, 2, false, c.stampede, 0, false));
            Contract()->AddLevelStartCondition(false, false, "Meadow");
            EXPECT_EQ("", Unplayable(Contract()));
            EXPECT_EQ(c.score, !Contract()->GetChildrenOfType<LevelScoreCondition>().empty())
                << Contract()->GetMissionNameFormat();
        }
}

// A draw rejected as alike to another contract on offer may have looked a theme ahead; the draw
// after it is still made for the player's own progress: a bird flock only from the tenth series
// mission on, the named targets of the range only from the sixteenth.
TEST_F(DabbetHunterContractsTest, ARedrawIsMadeForThePlayersProgressNotForTheDrawItRejected)
{
    for (int done : {5, 12})
    {
        SCOPED_TRACE(std::to_string(done) + " series missions done");
        LoadMissions({done}, "-1", 6);
        AchievementGroup* group = Missions()->FindGroup("Persistent");
        ASSERT_EQ(6, group->CountAchievements());
        KestRandom::Seed(0x600D5EEDull + uint64_t(done));
        int drawnAgain = 0, aheadOffered = 0;
        std::map<int, int> early;  // play modes the progress does not allow yet
        for (int round = 0; round < 300; ++round)
            for (int i = 0; i < group->CountAchievements(); ++i)
            {
                auto* contract = static_cast<DabbetHunterGeneratedAchievement*>(group->GetAchievement(i));
                const uint64_t before = KestRandom::GetState();
                ASSERT_TRUE(contract->ConsumeUse());
                drawnAgain += contract->GetSeed() != before;
                aheadOffered += ListOf(contract) == "Forest";
                const int mode = Info(contract)->GetPlayMode();
                const bool flock = mode >= 6 && mode <= 11;
                if ((flock && done <= 9) || mode == 2)
                    ++early[mode];
            }
        std::string modes;
        for (const auto& entry : early)
            modes += " mode " + std::to_string(entry.first) + " " + std::to_string(entry.second) + " times;";
        EXPECT_EQ("", modes) << "play modes the progress does not allow yet";
        // The check met what it is about: redraws, and draws a theme ahead among them.
        EXPECT_LT(50, drawnAgain);
        EXPECT_LT(50, aheadOffered);
    }
}

TEST_F(DabbetHunterContractsTest, KillSharesFollowTheCreatureKindAndSplitWithTheRemainderLast)
{
    LoadMissions({0});
    DabbetHunterGeneratedAchievement* contract = Contract();
    const struct
    {
        const char* creature;
        int count;
        int expected;
    } cases[] = {{"Wolf", 10, 6}, {"Carrot", 10, 14}, {"Wolf", 1, 1}, {"DabbetBuck", 10, 10}};
    for (const auto& c : cases)
    {
        contract->ClearContract();
        const TypeName names[6] = {TypeName(c.creature), TypeName(c.creature), TypeName(c.creature),
                                   TypeName(c.creature), TypeName(c.creature), TypeName(c.creature)};
        contract->AddKillObjectives(names, c.count, 1, false, false);
        EXPECT_EQ(std::vector<int>{c.expected}, KillCounts(contract)) << c.creature << " " << c.count;
    }

    contract->ClearContract();
    const TypeName two[6] = {TypeName("DabbetBuck"), TypeName("DabbetBuck"), TypeName("DabbetDoe"),
                             TypeName("DabbetDoe"), TypeName("DabbetDoe"), TypeName("DabbetBuck")};
    contract->AddKillObjectives(two, 9, 2, false, false);
    EXPECT_EQ((std::vector<int>{4, 5}), KillCounts(contract));
    std::vector<CharacterDeathCondition*> kills = contract->GetChildrenOfType<CharacterDeathCondition>();
    ASSERT_EQ(2u, kills.size());
    EXPECT_STRNE(kills[0]->GetCharacterName(), kills[1]->GetCharacterName());
    const std::string text = contract->GetMissionNameFormat();
    EXPECT_TRUE(text == "Kill 4 Bucks, 5 Does" || text == "Kill 4 Does, 5 Bucks") << text;
}

TEST_F(DabbetHunterContractsTest, DrawsThatCannotFindANewNameEndInsteadOfLooping)
{
    LoadMissions({0});
    DabbetHunterGeneratedAchievement* contract = Contract();

    // Three parts over one name: one objective, and the parts without a name are left out.
    const TypeName one[6] = {TypeName("DabbetBuck"), TypeName("DabbetBuck"), TypeName("DabbetBuck"),
                             TypeName("DabbetBuck"), TypeName("DabbetBuck"), TypeName("DabbetBuck")};
    contract->ClearContract();
    contract->AddKillObjectives(one, 9, 3, false, false);
    EXPECT_EQ(std::vector<int>{3}, KillCounts(contract));

    // A stampede over creatures none of which is a contract target asks for no kill.
    const TypeName wolves[6] = {TypeName("Wolf"), TypeName("Wolf"), TypeName("SeitanBird"),
                                TypeName("SeitanBird"), TypeName("Wolf"), TypeName("Wolf")};
    contract->ClearContract();
    contract->AddKillObjectives(wolves, 10, 1, true, false);
    EXPECT_TRUE(KillCounts(contract).empty());

    // A stampede score contract with nothing to pick has no score objective either.
    m_Creatures.SetNames("Wolf", "Wolf", "SeitanBird", "SeitanBird", "Wolf", "Wolf");
    contract->ClearContract();
    EXPECT_TRUE(contract->GenerateContract(0, 2, false, true, 0, false));
    EXPECT_TRUE(contract->GetChildrenOfType<LevelScoreCondition>().empty());
    EXPECT_EQ(4, Info(contract)->GetPlayMode() & ~1);  // still a stampede level

    UniqueNamePool pool(std::vector<TypeName>{TypeName("A"), TypeName("B"), TypeName("A")});
    std::set<uint32_t> drawn;
    for (int i = 0; i < 2; ++i)
        drawn.insert(pool.Draw().id.code);
    EXPECT_EQ(2u, drawn.size());
    EXPECT_EQ(TypeName().id, pool.Draw().id);
    EXPECT_EQ(TypeName().id, UniqueNamePool(std::vector<TypeName>()).Draw().id);
}

TEST_F(DabbetHunterContractsTest, ShootingContractsNeverNameATargetTwice)
{
    LoadMissions({0});
    DabbetHunterGeneratedAchievement* contract = Contract();
    KestRandom::Seed(77);
    contract->ClearContract();
    contract->AddShootingObjectives(false, 15, 5, false);
    std::set<std::string> kinds;
    for (ShootingGalleryTargetHitCondition* c : contract->GetChildrenOfType<ShootingGalleryTargetHitCondition>())
        kinds.insert(c->GetDirName());
    EXPECT_EQ(5u, kinds.size());
    EXPECT_EQ(std::string::npos, std::string(contract->GetMissionNameFormat()).find("Woodsman"));
    EXPECT_NE(std::string::npos, std::string(contract->GetMissionNameFormat()).find("Beavers"));

    contract->ClearContract();
    contract->AddShootingObjectives(true, 6, 1, true);
    EXPECT_STREQ("Shoot 6 Target bullseyes", contract->GetMissionNameFormat());
    contract->ClearContract();
    contract->AddShootingObjectives(true, 12, 1, false);
    EXPECT_STREQ("Shoot 12 Targets", contract->GetMissionNameFormat());
}

TEST_F(DabbetHunterContractsTest, ChoicesDrawOnlyWhenTheWeightsAddUpToOne)
{
    ChoiceTreeNode root;
    root.Add(1, 0.5f);
    root.Add(2, 0.25f);
    KestRandom::Seed(5);
    EXPECT_EQ(-1, root.ChooseChild().key);
    EXPECT_EQ(5u, KestRandom::GetState());  // nothing drawn
    root.Add(3, 0.25f);
    std::set<int> keys;
    for (int i = 0; i < 100; ++i)
        keys.insert(root.ChooseChild().key);
    EXPECT_EQ((std::set<int>{1, 2, 3}), keys);
    EXPECT_EQ(-1, root.GetChild(9).key);
}

TEST_F(DabbetHunterContractsTest, CompletionTextsAreTheTwelveInTheirOrder)
{
    size_t count = 0;
    const char* const* texts = DabbetHunterGeneratedAchievement::GetCompletionTexts(&count);
    ASSERT_EQ(12u, count);
    EXPECT_STREQ("Nice work claiming that bounty. That gentle beast never stood a chance.", texts[0]);
    EXPECT_STREQ("One more mark on your tally. Hand-woven, is it? Thought so. We're appalled. ", texts[2]);
    EXPECT_STREQ("Is there really nothing better to do? Go read something! Plant some vegetables!", texts[11]);

    LoadMissions({0});
    KestRandom::Seed(99);
    ASSERT_TRUE(Contract()->Generate());
    bool found = false;
    for (size_t i = 0; i < count; ++i)
        found = found || std::string(texts[i]) == Contract()->GetMissionCompleteText();
    EXPECT_TRUE(found) << Contract()->GetMissionCompleteText();
}

TEST_F(DabbetHunterContractsTest, ACompletedContractReadBackIsRegeneratedAndNoneLeftChangesNothing)
{
    LoadMissions({2});
    // Written complete (no conditions) with its old seed: reading it makes a new contract.
    Write("ActiveMissions.xml",
          "<KestXMLDescriptiveNodeFile Version=\"1\"><ActiveMissions Name=\"ActiveMissions\">"
          "<Achievement Name=\"DabbetHunterGeneratedAchievement\" Guid=\"900\" Number=\"-1\" RandomSeed=\"42\" />"
          "</ActiveMissions></KestXMLDescriptiveNodeFile>");
    KestRandom::Seed(0x777);
    ActiveMissions active;
    ASSERT_TRUE(active.Read());
    ASSERT_EQ(1u, active.GetCount());
    DabbetHunterGeneratedAchievement* read = static_cast<DabbetHunterGeneratedAchievement*>(active.Get(0));
    EXPECT_EQ(0x777u, read->GetSeed());
    EXPECT_FALSE(read->IsComplete());
    EXPECT_FALSE(read->GetConditions().empty());

    // No use left: nothing is generated and nothing changes.
    LoadMissions({2}, "0");
    DabbetHunterGeneratedAchievement* spent = Contract();
    spent->SetMissionName("Old");
    EXPECT_FALSE(spent->Generate());
    EXPECT_STREQ("Old", spent->GetMissionNameFormat());
    EXPECT_EQ(0, spent->GetNumber());

    // A limited contract counts its uses down; read without conditions it is complete and is
    // generated once at the load already.
    LoadMissions({2}, "2");
    EXPECT_EQ(1, Contract()->GetNumber());
    EXPECT_FALSE(Contract()->GetConditions().empty());
    EXPECT_TRUE(Contract()->Generate());
    EXPECT_EQ(0, Contract()->GetNumber());
    EXPECT_FALSE(Contract()->Generate());
}
} // namespace
