// A contract that lends a gun, played as a player plays it: the bounty board's card says
// "FREE GUN TRIAL", its hunt puts the lent Field Gun in the hunter's hands (the rifle in the
// other box, a Gun press away), and back home the Field Gun is gone and the rifle is in hand
// again, for the next hunt too. At both window sizes; the frames are written as PNGs into
// "GunTrial" beside the test program.

#include "Main/BoardCardSupport.h"
#include "Main/HuntPlaySupport.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndState.h"
#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/GameStates/HUD/HudWidgets.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPauseMenuState.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Objects/Achievement/AchievementActivations.h"
#include "KestGame/Systems/WeaponSystem.h"
#include "Support/KestTestFiles.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <filesystem>
#include <string>

namespace
{
// Its own names: the folder's tests are compiled together.
namespace GunTrial
{
using namespace SampleGame;
namespace fs = std::filesystem;

/// Three series missions done, and on the meadow's board a contract for three bucks that lends
/// the Field Gun, named as the contract maker names it (its definition's name).
void WriteAPlayerOfferedATrial(const std::string& documents)
{
    WriteThreeCompletedSeriesMissions(documents);
    WriteSaveFile(documents, "ActiveMissions.xml",
        "<MissionManager "
        "Name=\"ActiveMissionsIdentifier\"><Achievement Name=\"DabbetHunterGeneratedAchievement\" Guid=\"152\" "
        "MissionCategory=\"Contract\" MissionName=\"Kill 3 bucks with a lent gun\" MissionCompleteText=\"Well done.\" "
        "Number=\"-1\" RandomSeed=\"300\">"
        "<Condition Name=\"LevelStartCondition\" Guid=\"0\" ListDirName=\"Theme0\" />"
        "<Condition Name=\"CharacterDeathCondition\" Guid=\"77001\" CountStored=\"3\" Count=\"3\" "
        "CharacterName=\"DabbetBuck\" />"
        "<AchievementInformation Name=\"DabbetHunterLevelAchievementInformation\" PlayMode=\"Default\" "
        "LightingMode=\"Day\" />"
        "<AchievementReward Name=\"CoinAchievementReward\" ItemCount=\"300\" />"
        "<AchievementActivation Name=\"DabbetHunterWeaponAchievementActivation\" Required=\"true\" "
        "WeaponCategory=\"Machine Gun\" WeaponRentalName=\"Field Gun\" />"
        "<AchievementActivation Name=\"PlayerInventoryAchievementActivation\" Required=\"true\" ItemGroup=\"eref\" "
        "ItemName=\"EnergyRefill\" />"
        "</Achievement></MissionManager>");
}

void Snapshot(ScriptedHunt& run, const std::string& step)
{
    EXPECT_TRUE(WritePNG(FramesFolder("GunTrial") + "/" + step + ".png", run.Redraw())) << step;
}

std::string NameOf(WeaponHandle* weapon)
{
    return weapon && weapon->GetWeaponInfo() ? weapon->GetWeaponInfo()->m_Name : std::string();
}

InventoryItemWeapon* OwnedWeapon(ScriptedHunt& run, const char* name)
{
    InventoryCategory* weapons = run.Game()->GetActiveInventory()->GetCategory(PlayerInventory::kCategoryWeapons);
    return weapons ? NodeCast<InventoryItemWeapon>(weapons->FindItem(TypeName(name).id)) : nullptr;
}

/// The theme select on top, a rating offer put off on the way.
bool BackOnTheThemeSelect(ScriptedHunt& run)
{
    for (int frame = 0; frame < 900; ++frame)
    {
        if (run.TopIs("RateMyAppState"))
        {
            run.Frames(30);
            if (!run.Tap(&static_cast<NoticeState*>(run.Top())->GetAnchors(), TypeId('l', 'a', 't', 'e')))
                return false;
            continue;
        }
        if (run.TopIs("FrontEndStateBase") && FrontEnd(run) && FrontEnd(run)->GetTopPageId() == kPageThemeSelect)
        {
            run.Frames(30);
            return true;
        }
        run.Frame();
    }
    return false;
}

/// The bounty board on the theme select, its tutorial passed.
void OpenTheTrialBoard(ScriptedHunt& run)
{
    int32_t energy = 0;
    OpenTheThemeSelect(run, &energy);
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(BackOnTheThemeSelect(run)) << Lines("no theme select; the top states:", run.TopStates());
    TapIntoTheBountyBoard(run);
}

/// From a briefing into its hunt, a gun in hand.
DabbetHunterHUD* IntoTheHunt(ScriptedHunt& run, DabbetHunterPreHuntState* briefing)
{
    if (!briefing || !run.Tap(briefing->GetContinueBar(), TypeId('c', 'o', 'n', 't')))
        return nullptr;
    if (!run.RunUntil([&]() { return run.TopIs("World") && Hud(run); }, 300))
        return nullptr;
    if (!run.RunUntil([&]() { return HudWidget::GetActiveWeapon() != nullptr; }, 300))
        return nullptr;
    run.Frames(60);
    return Hud(run);
}

/// The pause menu's Home, back to the theme select.
void HomeFromTheHunt(ScriptedHunt& run, DabbetHunterHUD* hud)
{
    ASSERT_TRUE(run.RunUntil([&]() { return hud->GetPausePanel() && hud->GetPausePanel()->IsIn(); }, 150));
    ASSERT_TRUE(run.TapNode(hud->GetPauseButton()));
    ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("PauseMenu"); }, 30));
    auto* menu = NodeCast<DabbetHunterPauseMenuState>(run.Top());
    ASSERT_NE(nullptr, menu);
    ASSERT_TRUE(run.RunUntil([&]() { return menu->GetStripState() == DabbetHunterPauseMenuState::kStripOver; }, 90));
    ASSERT_TRUE(run.Tap(&menu->GetAnchors(), TypeId('h', 'o', 'm', 'e')));
    ASSERT_TRUE(run.RunUntil([&]() { return FrontEnd(run) && run.TopIs("FrontEndStateBase"); }, 900))
        << Lines("Home never reached the front end; the top states:", run.TopStates());
    ASSERT_TRUE(BackOnTheThemeSelect(run)) << Lines("no theme select; the top states:", run.TopStates());
}

void PlayTheTrial(ScriptedHunt& run, const std::string& size)
{
    OpenTheTrialBoard(run);
    if (::testing::Test::HasFatalFailure())
        return;
    DabbetHunterFrontEndPageThemeSelect& page = FrontEnd(run)->GetThemeSelectPage();
    int slot = -1;
    for (int s = 0; s < 3 && slot < 0; ++s)
        if (Achievement* card = page.GetBoard().GetCardMission(s))
            for (auto& entry : card->GetActivations())
                if (WeaponAchievementActivation* weapon = AsHuntWeaponActivation(entry.second.Get()))
                    if (std::string(weapon->GetWeaponRentalName()) == "Field Gun")
                        slot = s;
    ASSERT_LE(0, slot) << "the contract that lends the Field Gun is not on the board";
    Snapshot(run, size + "_01_board");
    KestSceneNode* board = FindNode(&page.GetAnchors(), TypeId('m', 'b', 'o', 'u'));
    ASSERT_NE(nullptr, board);
    KestSceneNode* button = FindButton(board, TypeId('b', 'u', 't', char('0' + slot)));
    ASSERT_NE(nullptr, button);
    // The card tells of the trial, on the picture.
    KestSceneNode* card = button;
    while (card->GetParent() && card->GetParent()->GetParent() != board)
        card = card->GetParent();
    KestSceneNode* trial = FindNode(card, TypeId('g', 't', 'e', 'x'));
    EXPECT_EQ("FREE GUN TRIAL", TextOf(trial));
    EXPECT_LE(0.05, run.LookFor(trial).changed) << "the card's FREE GUN TRIAL is not drawn";
    ScreenBox words, face;
    ASSERT_TRUE(run.ScreenBoxOf(trial, &words));
    ASSERT_TRUE(run.ScreenBoxOf(FindNode(button, TypeId('i', 'd', 'l', 'e')), &face));
    EXPECT_TRUE(words.x0 >= face.x0 && words.x1 <= face.x1 && words.y0 >= face.y0 && words.y1 <= face.y1)
        << "FREE GUN TRIAL " << DescribeBox(words) << " runs off its card " << DescribeBox(face);
    ASSERT_EQ(nullptr, OwnedWeapon(run, "MachineGun"));

    // Its hunt: the lent Field Gun in hand and in the box in use, the rifle in the other box.
    ASSERT_TRUE(run.TapNode(button));
    auto* briefing = WaitFor<DabbetHunterPreHuntState>(run, "DabbetHunterPreHuntState", 900);
    ASSERT_NE(nullptr, briefing) << Lines("no briefing; the top states:", run.TopStates());
    run.Frames(20);
    Snapshot(run, size + "_02_briefing");
    DabbetHunterHUD* hud = IntoTheHunt(run, briefing);
    ASSERT_NE(nullptr, hud) << Lines("no hunt with a gun in hand; the top states:", run.TopStates());
    Snapshot(run, size + "_03_trial_hunt");
    EXPECT_EQ("Field Gun", NameOf(HudWidget::GetActiveWeapon())) << "the lent gun is not in the hunter's hands";
    WeaponBox& inHand = hud->GetWeaponBox(1);
    WeaponBox& other = hud->GetWeaponBox(0);
    EXPECT_EQ("Field Gun", TextOf(inHand.GetNameText()));
    EXPECT_LE(0.1, run.LookFor(&inHand.GetIcon(inHand.GetShownSlot()), "Weapons/MachineGun/Icon.png").matchesArt)
        << "the box in use does not show the Field Gun";
    EXPECT_EQ("Meadow Rifle", TextOf(other.GetNameText()));
    EXPECT_LE(0.3, run.LookFor(other.GetButton()).changed) << "the other gun's box is not drawn";
    EXPECT_LE(0.3, run.LookFor(hud->GetSwitchButton().GetButton()).changed) << "the Gun button is not drawn";

    // Home: the trial is over, the Field Gun gone and the rifle in hand again.
    HomeFromTheHunt(run, hud);
    if (::testing::Test::HasFatalFailure())
        return;
    EXPECT_EQ(nullptr, OwnedWeapon(run, "MachineGun")) << "the lent gun stays after its hunt";
    InventoryItemWeapon* rifle = OwnedWeapon(run, "SniperRifle");
    ASSERT_NE(nullptr, rifle);
    EXPECT_EQ(kWeaponSlotRightPrimary, rifle->GetEquippedSlot()) << "the rifle did not come back to the hand";

    // The next hunt of the series is hunted with the rifle, and no other gun (the front end
    // home is a new one).
    KestSceneNode* home = &FrontEnd(run)->GetThemeSelectPage().GetAnchors();
    ASSERT_TRUE(run.Tap(home, TypeId('t', 'h', 'e', 'm')));
    run.Frames(30);
    ASSERT_TRUE(run.Tap(home, TypeId('p', 'l', 'a', 'y')));
    briefing = WaitFor<DabbetHunterPreHuntState>(run, "DabbetHunterPreHuntState", 900);
    ASSERT_NE(nullptr, briefing) << Lines("no briefing; the top states:", run.TopStates());
    hud = IntoTheHunt(run, briefing);
    ASSERT_NE(nullptr, hud) << Lines("no hunt with a gun in hand; the top states:", run.TopStates());
    Snapshot(run, size + "_04_next_hunt");
    EXPECT_EQ("Meadow Rifle", NameOf(HudWidget::GetActiveWeapon()));
    EXPECT_EQ("Meadow Rifle", TextOf(hud->GetWeaponBox(1).GetNameText()));
    EXPECT_GT(0.05, run.LookFor(hud->GetSwitchButton().GetButton()).changed) << "Gun is drawn with one gun";
}

}  // namespace GunTrial
}  // namespace

TEST(GunTrialTest, AContractsLentGunIsHuntedWithAndGoesBackAfterItsHunt)
{
    using namespace GunTrial;
    if (!RunAtEachWindowSize(&WriteAPlayerOfferedATrial, [](ScriptedHunt& run, const std::string& size) {
            // Only the frames the checks look at are drawn (by LookFor and Redraw).
            run.SetDrawing(false);
            PlayTheTrial(run, size);
            if (!testing::Test::HasFatalFailure())
                ExpectACleanRun(run);
        }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}
