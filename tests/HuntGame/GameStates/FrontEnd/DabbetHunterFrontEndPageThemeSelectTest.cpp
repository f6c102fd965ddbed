// The theme select's save element: written whole under the save's root (four themes of four
// markers, the bounty-board tutorial flag last), read back into the front-end values, extra
// markers ignored, and a save without the element leaving the values as they are.
// The page on a running hunt front end: the theme chosen at entry and the mode's current
// group, requirements refused (an unmet recommended one too), energy taken or offered, the
// hunt started once the stats bar has settled, a skipped mission's rewards, the bounty-board
// tutorials, swipes, the energy notice and the emitters taken off before a hunt; the
// contract pane filled with the current mission and shown at entry, following the mode, and its
// information and reward pop-ups opened and closed by their buttons.

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndPageThemeSelect.h"

#include "ThemeSelectTestSupport.h"
#include "KestEngine/IPhoneEngine/Core/TouchMap.h"
#include "KestGame/GameStates/LevelEndStates.h"
#include "KestGame/GameStates/RewardPopUps.h"
#include "KestGame/Systems/Emitter/EmitterHandle.h"
#include "Platform/PlatformNotifications.h"
#include "Support/KestTestLog.h"

#include "HuntGame/GameStates/FrontEnd/FrontEndValues.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstring>
#include <string>

namespace
{
// The markers and the tutorial flag are globals that the page shares with the rest of the front
// end. Each test may overwrite them freely because they are copied before it and put back after
// it.
class ThemeSelectSaveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The size comes from the member array, so its dimensions have to stay the same as those
        // of the global one.
        std::memcpy(m_Markers, ThemeLevelMarkers, sizeof(m_Markers));
        m_bTutorial = BountyBoardTutorialPlayed;
    }
    void TearDown() override
    {
        std::memcpy(ThemeLevelMarkers, m_Markers, sizeof(m_Markers));
        BountyBoardTutorialPlayed = m_bTutorial;
    }
    static std::string Print(const TiXmlNode& node)
    {
        TiXmlPrinter printer;
        // Stream printing leaves out line breaks and indentation, so the whole tree can be
        // compared with one string.
        printer.SetStreamPrinting();
        node.Accept(&printer);
        return printer.CStr();
    }

    int32_t m_Markers[kFrontEndThemeCount][kFrontEndMarkerCount];
    bool m_bTutorial = false;
};

TEST_F(ThemeSelectSaveTest, TheElementHoldsFourThemesOfFourMarkersThenTheTutorialFlag)
{
    // Theme 1 gets 2, 3, 4 and 5 and the other themes get -1 throughout, so a mix-up of themes or
    // slots would show in the printed text.
    for (int theme = 0; theme < kFrontEndThemeCount; ++theme)
        for (int slot = 0; slot < kFrontEndMarkerCount; ++slot)
            ThemeLevelMarkers[theme][slot] = theme == 1 ? slot + 2 : -1;
    BountyBoardTutorialPlayed = true;
    TiXmlElement root("SaveSlot");
    ASSERT_TRUE(DabbetHunterFrontEndPageThemeSelect::WriteSaveElement(&root));
    // A second write replaces the first.
    ASSERT_TRUE(DabbetHunterFrontEndPageThemeSelect::WriteSaveElement(&root));
    const std::string none = "<LevelMarker MissionIndex=\"-1\" />";
    const std::string empty = none + none + none + none;
    EXPECT_EQ("<SaveSlot><ThemeSelect><Theme0>" + empty +
                  "</Theme0><Theme1><LevelMarker MissionIndex=\"2\" /><LevelMarker MissionIndex=\"3\" />"
                  "<LevelMarker MissionIndex=\"4\" /><LevelMarker MissionIndex=\"5\" /></Theme1><Theme2>" +
                  empty + "</Theme2><Theme3>" + empty +
                  "</Theme3><BountyBoard TutorialPlayed=\"1\" /></ThemeSelect></SaveSlot>",
              Print(root));

    // Each value is overwritten with something the element does not contain, so the values found
    // after reading can only have come from the element.
    for (auto& theme : ThemeLevelMarkers)
        for (int32_t& marker : theme)
            marker = 7;
    BountyBoardTutorialPlayed = false;
    ASSERT_TRUE(DabbetHunterFrontEndPageThemeSelect::ReadSaveElement(&root));
    EXPECT_EQ(-1, ThemeLevelMarkers[0][0]);
    // Slot 3 of theme 1 was written as 3 + 2, so it must come back as 5.
    EXPECT_EQ(5, ThemeLevelMarkers[1][3]);
    EXPECT_EQ(-1, ThemeLevelMarkers[3][3]);
    EXPECT_TRUE(BountyBoardTutorialPlayed);
    EXPECT_FALSE(DabbetHunterFrontEndPageThemeSelect::WriteSaveElement(nullptr));
}

TEST_F(ThemeSelectSaveTest, SixMarkersFillFourAndAMissingElementChangesNothing)
{
    TiXmlDocument document;
    document.Parse("<SaveSlot><ThemeSelect><Theme2><LevelMarker MissionIndex=\"1\"/><LevelMarker/>"
                   "<LevelMarker MissionIndex=\"3\"/><LevelMarker MissionIndex=\"4\"/>"
                   "<LevelMarker MissionIndex=\"5\"/><LevelMarker MissionIndex=\"6\"/></Theme2>"
                   "<BountyBoard TutorialPlayed=\"true\"/></ThemeSelect></SaveSlot>");
    // These two are preset because the save says nothing usable about them: the second marker of
    // Theme2 has no index, and Theme3 is absent altogether.
    ThemeLevelMarkers[2][1] = 9;
    ThemeLevelMarkers[3][0] = 8;
    BountyBoardTutorialPlayed = false;
    ASSERT_TRUE(DabbetHunterFrontEndPageThemeSelect::ReadSaveElement(document.RootElement()));
    EXPECT_EQ(1, ThemeLevelMarkers[2][0]);
    EXPECT_EQ(9, ThemeLevelMarkers[2][1]);  // a marker without an index keeps the slot's value
    EXPECT_EQ(3, ThemeLevelMarkers[2][2]);
    // The fourth slot holds the fourth marker. The markers 5 and 6 that follow have no slot and
    // must neither shift the others nor spill into theme 3, whose first slot is checked next.
    EXPECT_EQ(4, ThemeLevelMarkers[2][3]);
    EXPECT_EQ(8, ThemeLevelMarkers[3][0]);  // a theme not in the save keeps its markers
    // The flag was written as "1" in the other test and is given as "true" here; both spellings
    // read as set.
    EXPECT_TRUE(BountyBoardTutorialPlayed);

    TiXmlElement bare("SaveSlot");
    // A root without the element and a null root both report failure, and the values read before
    // must survive both calls.
    EXPECT_FALSE(DabbetHunterFrontEndPageThemeSelect::ReadSaveElement(&bare));
    EXPECT_FALSE(DabbetHunterFrontEndPageThemeSelect::ReadSaveElement(nullptr));
    EXPECT_EQ(1, ThemeLevelMarkers[2][0]);
    EXPECT_TRUE(BountyBoardTutorialPlayed);
}
}  // namespace

namespace
{
const TypeId kThemePlay('p', 'l', 'a', 'y');
const TypeId kBountyTab('b', 'b', 'o', 'a');
const TypeId kThemeTab('t', 'h', 'e', 'm');
const TypeId kDenied('m', 'd', 'e', 'n');

class ThemeSelectPageTest : public ThemeSelectTest
{
protected:
    RequiredExperienceLevelAchievementActivation* RequireLevel(Achievement* mission, int32_t level)
    {
        RequiredExperienceLevelAchievementActivation* activation = new RequiredExperienceLevelAchievementActivation();
        activation->Set(level);
        return AddActivation(mission, activation);
    }
    // The pair names the refill item by category and item, the same names under which the energy
    // notice test below puts the item in the shop.
    PlayerInventoryAchievementActivation* RequireEnergy(Achievement* mission)
    {
        PlayerInventoryAchievementActivation* activation = new PlayerInventoryAchievementActivation();
        activation->Set("eref", "EnergyRefill");
        return AddActivation(mission, activation);
    }
    // With required false the weapon is merely recommended; the page keeps the two kinds apart in
    // its checks yet refuses a start on either.
    HuntWeaponRequirement* RequireWeapon(Achievement* mission, bool required)
    {
        HuntWeaponRequirement* requirement = new HuntWeaponRequirement();
        requirement->Set(required, "Shotgun", "");
        return AddActivation(mission, requirement);
    }
    int CountStates(const char* name)
    {
        int count = 0;
        for (GameState* state : m_Game->GetStates())
            if (std::strcmp(state->GetName(), name) == 0)
                ++count;
        return count;
    }
    // This searches everything recorded so far, so a test that repeats a press has to clear the
    // record first to avoid finding an older sound.
    bool SoundPlayed(const TypeId& id)
    {
        for (const TypeId& each : Sounds())
            if (each == id)
                return true;
        return false;
    }
};

TEST_F(ThemeSelectPageTest, EntryChoosesTheFirstUnfinishedThemeAndTheModeMakesItsGroupCurrent)
{
    // The whole series of theme 0 is finished before the page is built, because the theme is
    // chosen on entry. The first theme with something left is then 1.
    for (int i = 0; i < Series(0)->CountAchievements(); ++i)
        Series(0)->GetAchievement(i)->SetComplete(true);
    DabbetHunterFrontEndPageThemeSelect* page = Open();
    ASSERT_NE(nullptr, page);
    // The theme index and the hunt kind are globals: the page writes them, and the tests both read
    // and preset them.
    EXPECT_EQ(1, SelectedThemeIndex);
    EXPECT_EQ(Series(1), m_Game->GetMissionManager()->GetCurrentGroup());

    Press(page, kBountyTab);
    Frames(1);
    EXPECT_EQ(1, SelectedHuntKind);
    // The bounty board shows theme 0's contracts whatever the theme.
    EXPECT_EQ(Contracts(), m_Game->GetMissionManager()->GetCurrentGroup());
    Press(page, kThemeTab);
    Frames(1);
    EXPECT_EQ(0, SelectedHuntKind);
    // Theme 1 was kept while the bounty board was shown, so returning to the themes makes its
    // series current again and not theme 0's.
    EXPECT_EQ(Series(1), m_Game->GetMissionManager()->GetCurrentGroup());
}

TEST_F(ThemeSelectPageTest, RequirementChecksCountEnergyAndWeaponsOnlyWhereTheyApply)
{
    // With no refills in the inventory the energy requirement is unmet, so the results below
    // depend on whether the check counts it.
    Inventory(0);
    Achievement* mission = Series(0)->GetActiveAchievement(0);
    m_Game->GetMissionManager()->SetCurrentGroup(Series(0));
    RequireEnergy(mission);
    RequireWeapon(mission, false);
    bool required = false, recommended = false;
    // Both results are true when the requirements are met. Passing true as the last argument
    // leaves energy out: the required part then holds, and only the recommended weapon fails.
    // Passing false counts energy, and the required part fails too.
    DabbetHunterFrontEndPageThemeSelect::CheckMissionActivations(&required, &recommended, true);
    EXPECT_TRUE(required);
    EXPECT_FALSE(recommended);
    DabbetHunterFrontEndPageThemeSelect::CheckMissionActivations(&required, &recommended, false);
    EXPECT_FALSE(required);
    // The bounty board does not ask for weapons.
    SelectedHuntKind = 1;
    DabbetHunterFrontEndPageThemeSelect::CheckMissionActivations(&required, &recommended, true);
    EXPECT_TRUE(required);
    EXPECT_TRUE(recommended);
    SelectedHuntKind = 0;

    // The -1 shows that the level is written on a refusal only: without a level requirement the
    // check passes and leaves it alone, and with one of 4 it fails and hands back 4.
    int32_t level = -1;
    EXPECT_TRUE(DabbetHunterFrontEndPageThemeSelect::CheckExperienceRequirement(&level));
    EXPECT_EQ(-1, level);
    RequireLevel(mission, 4);
    EXPECT_FALSE(DabbetHunterFrontEndPageThemeSelect::CheckExperienceRequirement(&level));
    EXPECT_EQ(4, level);
}

TEST_F(ThemeSelectPageTest, AnUnmetRecommendedRequirementIsRefusedLikeARequiredOne)
{
    const struct
    {
        bool required;
        int32_t level;
    } cases[] = {{false, 0}, {true, 0}, {false, 5}};
    for (const auto& c : cases)
    {
        // The two fields are folded into one number for the failure message: 0, 1 and 50 for the
        // three cases.
        SCOPED_TRACE(c.level * 10 + c.required);
        m_Game->RemoveAllStates();
        // The missions are written again for each case, so that the requirements added in one case
        // do not pile up on the next.
        WriteMissions();
        PlayerInventory* inventory = Inventory(5);
        Achievement* mission = Series(0)->GetActiveAchievement(0);
        RequireWeapon(mission, c.required);
        if (c.level)
            RequireLevel(mission, c.level);
        // Sounds are cleared before the press; otherwise the refusal sound of an earlier case
        // would satisfy the check.
        Game()->m_ButtonSounds.clear();
        DabbetHunterFrontEndPageThemeSelect* page = Open();
        Press(page, kThemePlay);
        Frames(1);
        EXPECT_TRUE(SoundPlayed(kDenied));
        EXPECT_EQ(5, inventory->GetEnergyRefills());
        EXPECT_FALSE(page->IsStartPending());
        // In the third case both the level and the weapon are lacking. The level notice is the one
        // expected, so the experience check has precedence over the trip to the weapon shop.
        if (c.level)
        {
            ExperienceLevelNotMetState* notMet =
                static_cast<ExperienceLevelNotMetState*>(m_Game->FindExperienceLevelNotMetState());
            ASSERT_NE(nullptr, notMet);
            EXPECT_EQ(c.level, notMet->GetLevel());
        }
        else
            EXPECT_EQ(kPageWeaponShopSelectCategory, m_FrontEnd->GetTopPageId());
    }
}

TEST_F(ThemeSelectPageTest, WithoutEnergyThePlayButtonOffersEnergyAndTakesNothing)
{
    PlayerInventory* inventory = Inventory(0);
    RequireEnergy(Series(0)->GetActiveAchievement(0));
    DabbetHunterFrontEndPageThemeSelect* page = Open();
    Press(page, kThemePlay);
    Frames(1);
    // The offer must appear exactly once, and since nothing was started, no paid start may be left
    // pending.
    EXPECT_EQ(1, CountStates("OutOfEnergyState"));
    EXPECT_EQ(0, inventory->GetEnergyRefills());
    EXPECT_FALSE(page->IsStartPending());
    EXPECT_FALSE(m_Game->IsLevelStartUnderWay());
}

TEST_F(ThemeSelectPageTest, WithEnergyOneIsTakenAtOnceAndTheHuntStartsWhenTheStatsBarHasSettled)
{
    PlayerInventory* inventory = Inventory(3);
    RequireEnergy(Series(0)->GetActiveAchievement(0));
    DabbetHunterFrontEndPageThemeSelect* page = Open();
    Press(page, kThemePlay);
    // The press alone takes the energy, 3 to 2, and only marks the start as pending. The level
    // start follows one frame later, and the front end is gone after another.
    EXPECT_EQ(2, inventory->GetEnergyRefills());
    EXPECT_TRUE(page->IsStartPending());
    // While the paid start waits, the page counts as busy.
    EXPECT_TRUE(page->IsBusy());
    EXPECT_FALSE(m_Game->IsLevelStartUnderWay());
    Frames(1);
    EXPECT_TRUE(m_Game->IsLevelStartUnderWay());
    EXPECT_EQ(Story("Forest", "Level 00"), m_Game->GetLevelMgr().GetCurrentLevel());
    Frames(1);
    EXPECT_EQ(nullptr, m_Game->FindFrontEndState());
}

/// A pop-up that covers everything below it until it is taken away.
class CoveringState : public GameState
{
public:
    CoveringState() : GameState("Covering") {}
    void OnLastStrongRelease() override {}
    // Returning 1 keeps the state on the stack, so it goes away only when the test removes it.
    int Update() override { return 1; }
    bool BlocksLowerStates() override { return true; }
};

TEST_F(ThemeSelectPageTest, APaidStartSurvivesAPopUpThatComesUpWithTheEnergyTaken)
{
    // Taking the energy may bring up a pop-up over the page (the request to send notices, the
    // first time): once it is gone, the hunt paid for starts.
    PlayerInventory* inventory = Inventory(3);
    RequireEnergy(Series(0)->GetActiveAchievement(0));
    DabbetHunterFrontEndPageThemeSelect* page = Open();
    Press(page, kPlay);
    // No frame is run between the press and the pop-up, so it arrives after the payment but before
    // the start that would follow on the next frame.
    CoveringState* cover = new CoveringState();
    m_Game->PushState(cover, kPlaceTop);
    Frames(2);
    m_Game->RemoveState(cover);
    // Up to three frames are allowed once the page is uncovered; the loop stops at the first one
    // that starts the hunt.
    for (int i = 0; i < 3 && !m_Game->IsLevelStartUnderWay(); ++i)
        Frames(1);
    EXPECT_TRUE(m_Game->IsLevelStartUnderWay()) << "the hunt paid for was dropped";
    // One refill is gone and no more: the resumed start must not charge again.
    EXPECT_EQ(2, inventory->GetEnergyRefills());
}

TEST_F(ThemeSelectPageTest, AThemeWithNoLevelToStartTakesNoEnergyAndStaysOnThePage)
{
    // Theme 3 has no level list: nothing could start.
    PlayerInventory* inventory = Inventory(3);
    SelectedThemeIndex = 3;
    DabbetHunterFrontEndPageThemeSelect* page = Open();
    // The preset theme has to survive entry, or the checks below would run against a theme that
    // does have levels.
    ASSERT_EQ(3, SelectedThemeIndex);
    // The log is opened after the page, so only messages from the press and the frames after it
    // are judged; none of them may reach level 3.
    KestTestLog log;
    Press(page, kThemePlay);
    EXPECT_EQ(3, inventory->GetEnergyRefills());
    EXPECT_FALSE(page->IsStartPending());
    Frames(2);
    EXPECT_FALSE(m_Game->IsLevelStartUnderWay());
    EXPECT_NE(nullptr, m_Game->FindFrontEndState());
    EXPECT_EQ(3, inventory->GetEnergyRefills());
    for (const KestTestLog::Entry& entry : log.m_Entries)
        EXPECT_LT(entry.level, 3) << entry.message;
}

TEST_F(ThemeSelectPageTest, SkippingAMissionPaysItsCoinsTimesOneAndAQuarterAndExperienceAndCompletesIt)
{
    PlayerInventory* inventory = Inventory(4);
    // The player is put one point short of the next level, so the experience paid for the skip is
    // sure to raise the level by one.
    inventory->AddXP(m_Game->GetXpForLevel(inventory->GetXPLevel()) - 1, false);
    // These figures are read after the experience was added, so that the differences below come
    // from the skip alone.
    const int32_t coins = inventory->GetCoins();
    const int32_t premium = inventory->GetPremiumCurrency();
    const int32_t level = inventory->GetXPLevel();
    DabbetHunterFrontEndPageThemeSelect* page = Open();
    Achievement* mission = page->GetBoard().GetCardMission(0);
    ASSERT_EQ(Series(0)->GetAchievement(0), mission);
    const int saves = Saves();
    // The last character of the button's id is the card's number, so '0' skips the mission on the
    // first card.
    Press(page, TypeId('s', 'k', 'i', '0'));
    EXPECT_EQ(3, inventory->GetEnergyRefills());
    // The mission's reward is 100 coins, and 100 times 1.25 gives 125.
    EXPECT_EQ(coins + 125, inventory->GetCoins());
    EXPECT_EQ(level + 1, inventory->GetXPLevel());
    // The factor is cut to a whole number before it is added, so a fraction in it would not count.
    EXPECT_EQ(premium + int32_t(m_Game->GetRewardFactor()), inventory->GetPremiumCurrency());
    EXPECT_TRUE(mission->IsComplete());
    EXPECT_TRUE(Series(0)->GetActiveAchievements().empty());
    EXPECT_LT(saves, Saves());
    // The board moved on: mission 3 takes the skipped mission's slot.
    EXPECT_EQ((std::vector<int>{3, 1, 2}), CardIndices(page));
}

TEST_F(ThemeSelectPageTest, TheBountyBoardTutorialsShowOnceEachAfterTwoCompletedMissions)
{
    for (const char* dir : {"Tutorials/BountyBoard", "Tutorials/BountyBoardSelectContract"})
        Write(std::string(dir) + "/Tutorials.xml", "<KestXMLDescriptiveNodeFile Version=\"1\"><Tutorials>"
                                                   "<Tutorial Name=\"Board\"/></Tutorials></KestXMLDescriptiveNodeFile>");
    Inventory(5);
    // Both missions are completed before the page opens, since the first tutorial is expected to
    // be up as soon as it has.
    Series(0)->GetAchievement(0)->SetComplete(true);
    Series(0)->GetAchievement(1)->SetComplete(true);
    DabbetHunterFrontEndPageThemeSelect* page = Open();
    EXPECT_TRUE(page->WasTutorialShown(DabbetHunterFrontEndPageThemeSelect::kTutorialBountyBoard));
    GameState* tutorial = m_Game->FindTutorialState();
    ASSERT_NE(nullptr, tutorial);
    m_Game->RemoveState(tutorial);
    Frames(2);
    EXPECT_EQ(nullptr, m_Game->FindTutorialState());
    // The first tutorial leaves the saved flag alone; the flag turns true only with the contract
    // tutorial below.
    EXPECT_FALSE(BountyBoardTutorialPlayed);

    // The mode is set through the global instead of the tab button; the page has to notice it at
    // its next frame.
    SelectedHuntKind = 1;
    Frames(1);
    EXPECT_TRUE(page->WasTutorialShown(DabbetHunterFrontEndPageThemeSelect::kTutorialBountyBoardSelectContract));
    EXPECT_TRUE(BountyBoardTutorialPlayed);
    EXPECT_NE(nullptr, m_Game->FindTutorialState());
}

TEST_F(ThemeSelectPageTest, TheEmittersOfTheLayoutLeaveItBeforeAHunt)
{
    DabbetHunterFrontEndPageThemeSelect* page = Open();
    EmitterHandle* emitter = new EmitterHandle();
    emitter->m_bManaged = true;
    emitter->m_bHeapOwned = true;
    // This reference keeps the emitter alive once the layout has let go of it, so its parent can
    // still be read after the detaching. The two ownership flags are set before it is taken.
    KestStrongRef<EmitterHandle> keep(emitter);
    emitter->SetParent(Named("lock"));
    ASSERT_NE(nullptr, emitter->GetParent());
    page->DetachEmitters();
    EXPECT_EQ(nullptr, emitter->GetParent());
    // Both ends of the link are checked: the emitter has no parent, and the "lock" node has no
    // child left.
    EXPECT_EQ(nullptr, FindNamed(&page->GetAnchors(), "lock")->GetChild(0));
}
}  // namespace

namespace
{
TEST_F(ThemeSelectPageTest, ASwipeOfFiftyPixelsChangesTheThemeOncePerTouchAndFortyNineDoesNothing)
{
    EngineCore* engine = GetEngine();
    ASSERT_NE(nullptr, engine);
    // Without smoothing the page sees the full distance of each move at once, which a limit
    // between 49 and 50 pixels depends on.
    engine->GetIOSystem()->SetDragSmoothing(0.0f);
    SelectedThemeIndex = 0;
    DabbetHunterFrontEndPageThemeSelect* page = Open();
    Frames(3);
    // The swipe state is 0 while no touch is followed and 1 while one is.
    EXPECT_EQ(0, page->GetSwipeState());

    const struct
    {
        float distance;
        int32_t theme;
    } cases[] = {{49.0f, 0}, {50.0f, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.distance);
        SelectedThemeIndex = 0;
        EngineTouchBegan("swipe", 300.0f, 160.0f);
        Frames(2);
        EXPECT_EQ(1, page->GetSwipeState());
        EngineTouchMoved("swipe", 300.0f - c.distance, 160.0f);
        Frames(2);
        EXPECT_EQ(c.theme, SelectedThemeIndex);
        if (c.theme == 1)
        {
            // The same touch changes nothing more.
            EngineTouchMoved("swipe", 300.0f - 3.0f * c.distance, 160.0f);
            Frames(2);
            EXPECT_EQ(1, SelectedThemeIndex);
        }
        EngineTouchEnded("swipe");
        Frames(2);
        // The finished touch is purged before the next one begins, because each of them uses the
        // name "swipe".
        PurgeFlaggedEntries();
        EXPECT_EQ(0, page->GetSwipeState());
    }
    // A rightward swipe goes back.
    EngineTouchBegan("swipe", 100.0f, 160.0f);
    Frames(2);
    // Moving from 100 to 160 is 60 pixels to the right, beyond the limit, so theme 1 goes back to
    // theme 0.
    EngineTouchMoved("swipe", 160.0f, 160.0f);
    Frames(2);
    EXPECT_EQ(0, SelectedThemeIndex);
    EngineTouchEnded("swipe");
    Frames(1);
    PurgeFlaggedEntries();
}
}  // namespace

namespace
{
TEST_F(ThemeSelectPageTest, TheEnergyNoticeIsScheduledAfterFiveEmptyUpdatesUnlessTheNextUnitIsDueWithin30s)
{
    ShopCategory* energy = nullptr;
    // The shop may already have a category called "eref". If it has none, the category at index 8
    // is given that name, and this has to happen before the item copies the category's name below.
    for (int i = 0; i < Shop::kCategoryCount && !energy; ++i)
        if (std::strcmp(m_Game->GetShop().GetCategory(i)->GetNameText(), "eref") == 0)
            energy = m_Game->GetShop().GetCategory(i);
    if (!energy)
    {
        energy = m_Game->GetShop().GetCategory(8);
        energy->SetNames("eref", "eref");
    }
    ShopItem* refill = new ShopItem();
    refill->SetItemName("EnergyRefill");
    refill->SetCategory(energy->GetCategoryName());
    // One unit returns every 600 seconds, up to ten held; the expected time of the notice is
    // worked out from these two numbers.
    refill->m_AutoIncrementTime = 600.0f;
    refill->m_PlayerHoldCount = 10;
    // The item goes in at the front, and the clean-up at the end relies on it still being there.
    energy->GetItems().insert(energy->GetItems().begin(), refill);

    // An energy item without an increment time (read as the largest float) never comes back
    // by itself: nothing is announced.
    const struct
    {
        int elapsed;
        float period;
        bool scheduled;
    } cases[] = {{100, 600.0f, true}, {580, 600.0f, false}, {100, 3.4028235e38f, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.elapsed);
        SCOPED_TRACE(c.period);
        refill->m_AutoIncrementTime = c.period;
        m_Game->RemoveAllStates();
        GetPlatformNotifications().Reset();
        PlayerInventory* inventory = Inventory(0);
        // The game clock is brought up to date before it is read, so the purchase time set below
        // lies the stated number of seconds in its past.
        Game()->UpdateGameClock();
        const time_t now = m_Game->GetCurrentTime();
        inventory->FindItem(GetInventoryItemNames().energyRefill.id)->SetPurchaseTime(now - c.elapsed);
        DabbetHunterFrontEndPageThemeSelect* page = Open();
        // Opening the page already runs some updates. If more than four had counted, the moment
        // just before the fifth could no longer be observed.
        ASSERT_GE(4, page->GetZeroEnergyUpdates());
        while (page->GetZeroEnergyUpdates() < 4)
            Frames(1);
        EXPECT_EQ(nullptr, GetPlatformNotifications().Find("AutoIncrement.EnergyRefill"));
        Frames(1);
        const LocalNotification* notice = GetPlatformNotifications().Find("AutoIncrement.EnergyRefill");
        ASSERT_EQ(c.scheduled, notice != nullptr);
        if (notice)
        {
            EXPECT_EQ("Your energy has recharged!", notice->text);
            // The notice is due when all ten units are back, not the first: 500 seconds for the
            // next one and 9 times 600 for the others, 5900 seconds after now.
            EXPECT_EQ(now + 600 * 9 + (600 - c.elapsed), notice->time);
        }
        // Once only.
        Frames(3);
        // Three more frames must leave the number of notices unchanged, so the page does not
        // schedule one again on later updates.
        EXPECT_EQ(c.scheduled ? 1u : 0u, GetPlatformNotifications().GetScheduled().size());
        EXPECT_EQ(nullptr, m_Game->FindStateByName("PushNotificationRequestState"));
    }
    GetPlatformNotifications().Reset();
    // The item is taken out of the category before it is deleted, so the shop is not left with a
    // pointer to freed memory.
    energy->GetItems().erase(energy->GetItems().begin());
    delete refill;
}

TEST_F(ThemeSelectPageTest, TheThemeCountComesFromTheThemeGrid)
{
    // The layout's grid holds six pages: themes 0-4 and the bounty board's page.
    SelectedThemeIndex = 3;
    DabbetHunterFrontEndPageThemeSelect* page = Open();
    page->NextTheme();
    EXPECT_EQ(4, SelectedThemeIndex);
    page->NextTheme();
    EXPECT_EQ(4, SelectedThemeIndex);
    page->PreviousTheme();
    EXPECT_EQ(3, SelectedThemeIndex);
    // Five steps back from theme 3 are two more than needed, so the index has to stop at 0 and
    // neither wrap round nor go negative.
    for (int i = 0; i < 5; ++i)
        page->PreviousTheme();
    EXPECT_EQ(0, SelectedThemeIndex);
}
}  // namespace

namespace
{
TEST_F(ThemeSelectPageTest, ARequirementPopUpOffersTheShopOfAnUnownedWeaponAndClosesWithItsButton)
{
    Inventory(5);
    RequireWeapon(Series(0)->GetActiveAchievement(0), true);
    DabbetHunterFrontEndPageThemeSelect* page = Open();
    KestSceneNode* popUp = Named("pup ");
    ASSERT_NE(nullptr, popUp);
    const TypeId button('r', 'b', '0', '0');
    Press(page, button);
    // An open pop-up is known by the id of the button that opened it.
    EXPECT_EQ(button, page->GetOpenPopUp());
    EXPECT_EQ(kSceneNodePlaying, popUp->GetState());
    // The player does not own the shotgun, so of the pop-up's three possible parts only the way to
    // the shop plays.
    EXPECT_EQ(kSceneNodePlaying, FindNamed(popUp, "shop")->GetState());
    EXPECT_NE(kSceneNodePlaying, FindNamed(popUp, "mwea")->GetState());
    EXPECT_NE(kSceneNodePlaying, FindNamed(popUp, "okay")->GetState());
    EXPECT_EQ("Shotgun", page->GetShopWeaponName());

    Press(page, TypeId('c', 'l', 'o', 's'));
    // Four question marks are the id that stands for no open pop-up.
    EXPECT_EQ(TypeId('?', '?', '?', '?'), page->GetOpenPopUp());
    EXPECT_NE(kSceneNodePlaying, popUp->GetState());

    // With the pop-up open, 'shop' opens the weapon shop of the category.
    Frames(1);
    Press(page, button);
    Press(page, TypeId('s', 'h', 'o', 'p'));
    // The weapon's name is passed to the front end during the press itself, so it is in place when
    // the shop page comes up a frame later.
    EXPECT_EQ("Shotgun", m_FrontEnd->GetContext().m_ShopWeaponName);
    Frames(1);
    EXPECT_EQ(kPageWeaponShop, m_FrontEnd->GetTopPageId());
}
}  // namespace

namespace
{
const TypeId kClose('c', 'l', 'o', 's');
const TypeId kOkay('o', 'k', 'a', 'y');
const TypeId kViewHunt('v', 'h', 'u', 'n');
const TypeId kRewards('r', 'e', 'w', 'a');
const TypeId kNoPopUp('?', '?', '?', '?');

/// A kill objective of the creature (reading it leaves nothing done).
std::string Kills(const char* creature, int count, bool accumulative, int guid)
{
    // The guid is what a test later uses to find the condition and set how much of it is left.
    return "<Condition Name=\"CharacterDeathCondition\" Guid=\"" + std::to_string(guid) + "\" CountStored=\"" +
           std::to_string(count) + "\" Accumulative=\"" + (accumulative ? "true" : "false") + "\" CharacterName=\"" +
           creature + "\" />";
}

/// The bounty board's contract 401: wolves accumulated over hunts, bears in one hunt, a day
/// hunt paying 40 coins; its icons come from the files the hunt reads them from.
class ThemeSelectContractPaneTest : public ThemeSelectPageTest
{
protected:
    void AfterSetUp() override
    {
        ThemeSelectPageTest::AfterSetUp();
        std::string catalogue;
        for (const char* name : {"Sheep", "Wolf", "Bear"})
        {
            // The creature files and the catalogue naming them are written before the resident
            // assets and definitions are loaded, since loading reads them.
            Write(std::string("Character/") + name + "/Definition.xml", "<Definition><Params/></Definition>");
            Write(std::string("Character/") + name + "/Behaviours.xml", "<Behaviours><BehaviourBase/></Behaviours>");
            catalogue += std::string("<Definition Name=\"") + name + "\" DirPath=\"Character/" + name + "/\"/>";
        }
        Write("Character/CharacterDefinitions.xml", "<CharacterDefinitions>" + catalogue + "</CharacterDefinitions>");
        ASSERT_EQ(1, m_Game->LoadResidentAssets());
        m_Game->GetCharacterResourceManager().LoadDefinitions({"Sheep", "Wolf", "Bear"}, false);
        Write("UI/Icons/MissionInfoIcons.xml", NodeFile(LayoutNode("scnn", "day ")));
        Write("UI/Icons/CoinContractIcon.xml", NodeFile(LayoutNode("scnn", "coin")));
        // The two objectives differ only in creature, guid and accumulation, so a difference
        // between their rows comes down to the accumulation.
        WriteMissions("<Achievement Name=\"Achievement\" Guid=\"401\" MissionCategory=\"Contract\">" +
                      Kills("Wolf", 10, true, 1) + Kills("Bear", 10, false, 2) +
                      "<AchievementInformation Name=\"DabbetHunterLevelAchievementInformation\" "
                      "LightingMode=\"Day\" PlayMode=\"None\" />"
                      "<AchievementReward Name=\"CoinAchievementReward\" ItemCount=\"40\" /></Achievement>");
        // Seven of ten kills remain for both objectives, which makes three done. The accumulative
        // wolf row shows this as "3/10", while the bear row shows only its target, "10".
        for (uint32_t guid : {1u, 2u})
            Contracts()->GetActiveAchievement(0)->FindConditionByGuid(guid)->SetRemainingCount(7);
        WriteLayout("", true);
    }
    /// What a row's text is made of before the hunt (the fixture has no renderer to print it):
    /// "3/10" for an accumulative row at 3 of 10, "10" for another; the pane's own tests read the
    /// printed texts.
    static std::string Shown(ContractObjectiveRow& row)
    {
        // A row without an objective gives an empty text, so its value and target are not read.
        if (!row.IsPresent())
            return "";
        const std::string target = std::to_string(row.GetTarget());
        return row.m_bAccumulative ? std::to_string(row.GetValue()) + "/" + target : target;
    }
};

TEST_F(ThemeSelectContractPaneTest, ThePaneShowsTheCurrentContractsObjectivesOnEntryAndFollowsTheMode)
{
    // Built over the bounty board: the pane is filled with the board's contract before the hunt.
    SelectedHuntKind = 1;
    m_Game->GetMissionManager()->SetCurrentGroup(Contracts());
    DabbetHunterFrontEndPageThemeSelect* page = Open();
    ASSERT_NE(nullptr, page);
    DabbetHunterContractPane& pane = page->GetContractPane();
    EXPECT_EQ(DabbetHunterContractPane::kModeBountyBoard, pane.GetMode());
    EXPECT_EQ(40, pane.GetCoinReward());
    EXPECT_TRUE(pane.IsDone()) << "every row shown at entry";
    EXPECT_NE(kSceneNodePlaying, pane.GetRewardPopup()->GetState()) << "pop-ups stay closed at entry";
    EXPECT_NE(kSceneNodePlaying, pane.GetInfoItemPopup(TypeId('a', 'i', '0', '0'))->GetState());
    // Requirement buttons have pop-ups of their own, apart from the pane's, and these must be
    // closed on entry too.
    EXPECT_NE(kSceneNodePlaying, FindNamed(Named("rb00"), "pup ")->GetState());
    struct Case
    {
        int row;
        const char* text;
    } cases[] = {{0, "3/10"}, {1, "10"}};
    for (const Case& c : cases)
    {
        ContractObjectiveRow& row = pane.GetRow(c.row);
        ASSERT_TRUE(row.IsPresent()) << c.row;
        EXPECT_EQ(c.text, Shown(row)) << c.row;
        EXPECT_TRUE(row.GetOpenView()->IsVisible()) << c.row;
        EXPECT_FALSE(row.GetClosedView()->IsVisible()) << c.row;
        // Before the hunt nothing is judged yet.
        EXPECT_FALSE(row.GetPassMark()->IsVisible() || row.GetFailMark()->IsVisible() ||
                     row.GetProgressMark()->IsVisible())
            << c.row;
    }

    // The series' mission replaces the contract when the mode changes, and comes back with it.
    Press(page, kThemeTab);
    Frames(1);
    ASSERT_TRUE(pane.GetRow(0).IsPresent());
    // The series mission has a single objective with a target of 3 that does not accumulate, so
    // the row shows "3" and the second row is hidden as well as empty.
    EXPECT_EQ("3", Shown(pane.GetRow(0)));
    EXPECT_FALSE(pane.GetRow(1).IsPresent());
    EXPECT_FALSE(pane.GetRow(1).GetItem()->IsVisible());
    EXPECT_EQ(100, pane.GetCoinReward());
    Press(page, kBountyTab);
    Frames(1);
    // The wolves are again at 3 of 10: switching modes refills the rows but does not reset the
    // progress.
    EXPECT_EQ("3/10", Shown(pane.GetRow(0)));
    EXPECT_EQ("10", Shown(pane.GetRow(1)));
    EXPECT_TRUE(pane.GetRow(1).GetOpenView()->IsVisible());
}

// The pane shows the contract Hunt! starts whatever chose it after the page came up (a selection
// brought back late, as a save read after the page was built would; another group made current
// underneath): it follows at the next frame, and Hunt! starts the contract it shows.
TEST_F(ThemeSelectContractPaneTest, ThePaneFollowsTheContractHuntStartsWhateverChoseIt)
{
    // The contracts differ in both target and reward, 10 kills for 90 coins against 9 kills for
    // 60, so either figure tells which one the pane shows.
    WriteMissions("<Achievement Name=\"Achievement\" Guid=\"401\" MissionCategory=\"Contract\">" +
                  Kills("Wolf", 10, false, 1) + "<AchievementReward Name=\"CoinAchievementReward\" ItemCount=\"90\" />"
                  "</Achievement><Achievement Name=\"Achievement\" Guid=\"402\" MissionCategory=\"Contract\">" +
                  Kills("Bear", 9, false, 3) + "<AchievementReward Name=\"CoinAchievementReward\" ItemCount=\"60\" />"
                  "</Achievement>");
    Inventory(3);
    SelectedHuntKind = 1;
    DabbetHunterFrontEndPageThemeSelect* page = Open();
    ASSERT_NE(nullptr, page);
    DabbetHunterContractPane& pane = page->GetContractPane();
    EXPECT_EQ(90, pane.GetCoinReward());
    EXPECT_EQ("10", Shown(pane.GetRow(0)));

    // The second contract selected after the page came up.
    AchievementGroup* contracts = Contracts();
    Achievement* second = contracts->FindAchievementByGuid(402);
    ASSERT_NE(nullptr, second);
    // The selection is changed in the group itself, with no button pressed, so the page has to
    // find out on its own at the next frame.
    ASSERT_TRUE(contracts->SetActive(true, second, 1));
    Frames(1);
    EXPECT_EQ(60, pane.GetCoinReward()) << "the pane still shows the contract it was filled with";
    EXPECT_EQ("9", Shown(pane.GetRow(0)));

    // Another group made current underneath: the board's group is made current again, and the
    // pane shows the contract it then starts.
    m_Game->GetMissionManager()->SetCurrentGroup(Series(0));
    Frames(1);
    EXPECT_EQ(contracts, m_Game->GetMissionManager()->GetCurrentGroup());
    ASSERT_NE(nullptr, contracts->GetActiveAchievement(0));
    // Making the board's group current again also brings back contract 401 in place of the
    // selected 402, so the pane must return to 90 coins.
    EXPECT_EQ(401u, contracts->GetActiveAchievement(0)->GetGuid().code);
    EXPECT_EQ(90, pane.GetCoinReward());

    // Hunt! starts the contract the pane shows.
    ASSERT_TRUE(contracts->SetActive(true, second, 1));
    Frames(1);
    EXPECT_EQ(60, pane.GetCoinReward());
    Press(page, kThemePlay);
    Frames(1);
    EXPECT_TRUE(m_Game->IsLevelStartUnderWay());
    EXPECT_EQ(contracts, m_Game->GetMissionManager()->GetCurrentGroup());
    EXPECT_EQ(second, contracts->GetActiveAchievement(0));
}

TEST_F(ThemeSelectContractPaneTest, InformationAndRewardButtonsOpenThePanesPopUpsAndCloseAndOkayCloseThem)
{
    SelectedHuntKind = 1;
    DabbetHunterFrontEndPageThemeSelect* page = Open();
    ASSERT_NE(nullptr, page);
    DabbetHunterContractPane& pane = page->GetContractPane();
    const TypeId dayItem('a', 'i', '0', '0');
    KestSceneNode* info = pane.GetInfoItemPopup(dayItem);
    KestSceneNode* reward = pane.GetRewardPopup();
    ASSERT_NE(nullptr, info);
    ASSERT_NE(nullptr, reward);
    EXPECT_NE(kSceneNodePlaying, info->GetState());
    EXPECT_NE(kSceneNodePlaying, reward->GetState());

    // An information item the contract does not have opens nothing and makes no sound.
    const size_t sounds = Sounds().size();
    Press(page, TypeId('a', 'i', '0', '1'));
    EXPECT_EQ(kNoPopUp, page->GetOpenPopUp());
    EXPECT_EQ(sounds, Sounds().size());

    struct Case
    {
        TypeId button;
        KestSceneNode* popUp;
        TypeId closer;
    } cases[] = {{dayItem, info, kClose}, {kRewards, reward, kOkay}};
    for (const Case& c : cases)
    {
        Press(page, c.button);
        EXPECT_EQ(c.button, page->GetOpenPopUp());
        EXPECT_EQ(kSceneNodePlaying, c.popUp->GetState());
        EXPECT_TRUE(SoundPlayed(c.button));
        // 'vhun' closes only the requirement pop-ups.
        Press(page, kViewHunt);
        // The pop-up has to survive this press, or the closing button tested next would have
        // nothing to close.
        EXPECT_EQ(c.button, page->GetOpenPopUp());
        EXPECT_EQ(kSceneNodePlaying, c.popUp->GetState());
        Press(page, c.closer);
        EXPECT_EQ(kNoPopUp, page->GetOpenPopUp());
        EXPECT_NE(kSceneNodePlaying, c.popUp->GetState());
        Frames(1);
    }
}
}  // namespace
