// The hunt's status under the time, as a player reads it on the frame: the real program on
// data/, headless, its clock set by hand, touches between frames, at both window sizes. With
// the rifle, a shot into the ground flashes "Miss" and the contract's second buck shows the
// quota met and the coins it pays, and a replay of it the quota met without coins; the Field
// Gun fired empty says "Out of ammo", and Load fills the reload's pips one by one; at the time
// limit "Time up" shows over the offer of more time, goes once time is bought, and shows again as
// the hunt closes. Each message lies clear of the HUD's other boxes. The frames are written into
// "HuntStatus/<test>" beside the test program.

#include "Main/HuntPlaySupport.h"
#include "Main/ProgramPathSupport.h"

#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/GameStates/HUD/HudWidgets.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"
#include "KestGame/GameStates/RewardPopUps.h"
#include "KestGame/Objects/Level/Level.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>

namespace HuntStatus
{
using namespace SampleGame;

const TypeId kText('t', 'e', 'x', 't');

std::string GunName(WeaponHandle* weapon)
{
    return weapon && weapon->GetWeaponInfo() ? weapon->GetWeaponInfo()->m_Name : std::string();
}

/// Three series missions done, and the Field Gun bought: the machine guns' first choice,
/// carried beside the rifle.
void WriteAHunterWithTheFieldGun(const std::string& documents)
{
    WriteThreeCompletedSeriesMissions(documents);
    WriteInventoryWithTheFieldGun(documents);
}

/// The message is on the frame: its text reads as asked, a share of its box changes when it
/// is hidden, and it lies clear of the HUD's other boxes.
::testing::AssertionResult ShownClear(ScriptedHunt& hunt, DabbetHunterHUD* hud, KestSceneNode* node,
                                      const std::string& text, const char* what)
{
    if (!node)
        return ::testing::AssertionFailure() << what << ": the HUD has no such message";
    if (!text.empty() && TextOf(node) != text)
        return ::testing::AssertionFailure() << what << ": reads \"" << TextOf(node) << "\"";
    const DrawnElement found = hunt.LookFor(node);
    if (!found.onScreen || found.changed < 0.08)
        return ::testing::AssertionFailure() << what << " is not drawn: " << int(found.changed * 100)
                                             << "% of its box changes when it is hidden";
    return ClearOfTheHudBoxes(node, what, hud);
}

void Snapshot(ScriptedHunt& hunt, const std::string& size, const char* step)
{
    WritePNG(FramesFolder("HuntStatus") + "/" + size + "_" + step + ".png", hunt.Redraw());
}

/// From the title menu into the next series mission's hunt: the theme select's hints passed
/// by their buttons, a notice request declined, the briefing's bar tapped.
void EnterTheNextHunt(ScriptedHunt& hunt)
{
    int32_t energy = 0;
    PlayFromTheTitleMenu(hunt, &energy);
    if (::testing::Test::HasFatalFailure())
        return;
    for (int frame = 0; frame < 3000 && !hunt.TopIs("DabbetHunterPreHuntState"); ++frame)
    {
        if (DeclineTheNoticeRequest(hunt))
            continue;
        if (hunt.TopIs("TutorialState") && TutorialOf(hunt)->GetCurrentPage())
        {
            hunt.Frames(30);
            hunt.TapNode(TutorialOf(hunt)->GetFrameButton(false));
            hunt.Frames(30);
            continue;
        }
        if (frame % 300 == 60 && hunt.TopIs("FrontEndStateBase") && FrontEnd(hunt)->GetTopPageId() == kPageThemeSelect)
            hunt.Tap(&FrontEnd(hunt)->GetThemeSelectPage().GetAnchors(), TypeId('p', 'l', 'a', 'y'));
        hunt.Frame();
    }
    ASSERT_TRUE(hunt.TopIs("DabbetHunterPreHuntState")) << Lines("no briefing; the top states:", hunt.TopStates());
    hunt.Frames(30);
    auto* briefing = static_cast<DabbetHunterPreHuntState*>(hunt.Top());
    ASSERT_TRUE(hunt.Tap(briefing->GetContinueBar(), TypeId('c', 'o', 'n', 't')));
    ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("World") && Hud(hunt); }, 300));
}

/// Two series missions done: the next asks for two bucks in one hunt and pays coins.
void WriteAHunterOfTwoBucks(const std::string& documents) { WriteCompletedSeriesMissions(documents, 2); }

void ShootTheTwoBucks(ScriptedHunt& hunt, DabbetHunterHUD* hud);

/// With the rifle: a shot into the ground, then the contract's two bucks.
void ReadTheMissAndTheCoins(ScriptedHunt& hunt, const std::string& size)
{
    EnterTheNextHunt(hunt);
    if (::testing::Test::HasFatalFailure())
        return;
    DabbetHunterHUD* hud = Hud(hunt);
    StatusPanel& status = hud->GetStatusPanel();
    ASSERT_NE(nullptr, status.GetSite()) << "the HUD has no status";
    ASSERT_TRUE(hunt.RunUntil([&]() { return HudWidget::GetActiveWeapon() != nullptr; }, 300));
    hunt.Frames(60);

    // A shot into the ground at the bottom left, under the creatures' band (as low as the sights
    // go with their whole picture on the screen): "Miss".
    ASSERT_TRUE(DragSightsTo(hunt, hud, [](Vector2* at) { *at = Vector2(60.0f, 40.0f); return true; }, 300));
    ASSERT_TRUE(hunt.TapNode(hud->GetFireButton().GetButton()));
    Snapshot(hunt, size, "miss");
    EXPECT_TRUE(ShownClear(hunt, hud, hud->GetStatusText(), "Miss", "\"Miss\""));
    hunt.Frames(60);

    // The contract's two bucks: the second shows the quota met and the coins it pays.
    ASSERT_NO_FATAL_FAILURE(ShootTheTwoBucks(hunt, hud));
    hunt.Frames(15);
    Snapshot(hunt, size, "quota_met");
    const std::string coins = "+" + std::to_string(status.GetRewardAmount());
    EXPECT_GT(status.GetRewardAmount(), 0);
    EXPECT_TRUE(ShownClear(hunt, hud, status.GetRewardText(), coins, "the coins the contract pays"));
    EXPECT_TRUE(ShownClear(hunt, hud, FindNode(status.GetQuotaSlide(), kText), "", "the quota met"));
}

/// The hunt's bucks shot until the status shows the quota met (a fatal failure when it never
/// does).
void ShootTheTwoBucks(ScriptedHunt& hunt, DabbetHunterHUD* hud)
{
    StatusPanel& status = hud->GetStatusPanel();
    AimAndFire(hunt, hud);
    for (int shot = 0; shot < 8 && status.GetState() != StatusPanel::kRewardShown; ++shot)
    {
        DragSightsTo(hunt, hud, [&](Vector2* at) { return FindBuck(hud, at); }, 600);
        if (DoeInTheSights(hud))
        {
            hunt.Frames(20);
            continue;
        }
        // The shot may leave only once the bolt is worked, and the buck falls before it counts:
        // the display of the quota is caught as it starts (it lasts a second and a half), not
        // looked for after a blind wait it could pass in.
        hunt.TapNode(hud->GetFireButton().GetButton());
        hunt.RunUntil([&]() { return status.GetState() == StatusPanel::kRewardShown; }, 70);
    }
    ASSERT_EQ(StatusPanel::kRewardShown, status.GetState()) << "the contract was never met; bucks shot: "
                                                            << BuckKills(hud);
}

/// With the Field Gun: fired empty, then loaded.
void ReadTheEmptyGunAndItsReload(ScriptedHunt& hunt, const std::string& size)
{
    EnterTheNextHunt(hunt);
    if (::testing::Test::HasFatalFailure())
        return;
    DabbetHunterHUD* hud = Hud(hunt);
    StatusPanel& status = hud->GetStatusPanel();
    ASSERT_TRUE(hunt.RunUntil([&]() { return HudWidget::GetActiveWeapon() != nullptr; }, 300));
    hunt.Frames(60);

    // The Field Gun fired empty: "Out of ammo" until Load.
    ASSERT_TRUE(hunt.TapNode(hud->GetSwitchButton().GetButton()));
    ASSERT_TRUE(hunt.RunUntil([&]() { return GunName(HudWidget::GetActiveWeapon()) == "Field Gun"; }, 30))
        << "Gun did not put the Field Gun in the hunter's hands";
    WeaponHandle* gun = HudWidget::GetActiveWeapon();
    ASSERT_TRUE(DragSightsTo(hunt, hud, [](Vector2* at) { *at = Vector2(60.0f, 40.0f); return true; }, 300));
    for (int tap = 0; tap < 90 && gun->GetAmmo() > 0; ++tap)
    {
        hunt.TapNode(hud->GetFireButton().GetButton());
        hunt.Frames(2);
    }
    ASSERT_EQ(0, gun->GetAmmo()) << "the Field Gun was not fired empty";
    ASSERT_TRUE(hunt.RunUntil([&]() { return status.GetState() == StatusPanel::kEmpty; }, 30));
    hunt.Frames(15);
    Snapshot(hunt, size, "out_of_ammo");
    EXPECT_TRUE(ShownClear(hunt, hud, FindNode(status.GetOutOfAmmoPanel(), kText), "Out of ammo", "\"Out of ammo\""));

    // Load: the pips light one by one as the belt goes in, the out-of-ammo message gone.
    ASSERT_TRUE(hunt.TapNode(hud->GetReloadButton().GetButton()));
    ASSERT_TRUE(hunt.RunUntil([&]() { return status.GetState() == StatusPanel::kReloading; }, 10));
    const float change = gun->GetEffectiveCartridgeChangeTime();
    ASSERT_GT(change, 1.0f);
    hunt.RunUntil([&]() { return gun->GetCartridgeChangeTimeRemaining() < 0.5f * change; }, 120);
    Snapshot(hunt, size, "reloading");
    EXPECT_TRUE(ShownClear(hunt, hud, status.GetPip(0), "", "the reload's first pip"));
    EXPECT_TRUE(ShownClear(hunt, hud, status.GetPip(3), "", "the reload's fourth pip"));
    const DrawnElement last = hunt.LookFor(status.GetPip(8));
    EXPECT_LT(last.changed, 0.05) << "the last pip lights half way through the reload";
    const DrawnElement empty = hunt.LookFor(FindNode(status.GetOutOfAmmoPanel(), kText));
    EXPECT_LT(empty.changed, 0.01) << "\"Out of ammo\" stays during the reload";
    ASSERT_TRUE(hunt.RunUntil([&]() { return gun->GetAmmo() == gun->GetCartridgeSize(); }, 120));
    ASSERT_TRUE(hunt.RunUntil([&]() { return status.GetState() == StatusPanel::kIdle; }, 10));
    EXPECT_LT(hunt.LookFor(status.GetPip(0)).changed, 0.01) << "the pips stay after the reload";
}

/// The contract met, the hunt run out to its results, and Retry: the replay's two bucks show
/// the quota met, but not the coins the contract paid the first time.
void ReadTheReplaysQuotaWithoutCoins(ScriptedHunt& hunt, const std::string& size)
{
    EnterTheNextHunt(hunt);
    if (::testing::Test::HasFatalFailure())
        return;
    DabbetHunterHUD* hud = Hud(hunt);
    ASSERT_TRUE(hunt.RunUntil([&]() { return HudWidget::GetActiveWeapon() != nullptr; }, 300));
    hunt.Frames(60);
    ASSERT_NO_FATAL_FAILURE(ShootTheTwoBucks(hunt, hud));
    DabbetHunterPostHuntState* results = nullptr;
    hunt.SetDrawing(false);
    RunToTheResults(hunt, 150 * 30, &results);
    hunt.SetDrawing(true);
    ASSERT_NE(nullptr, results);

    ASSERT_TRUE(hunt.TapNode(results->GetButton(DabbetHunterPostHuntState::kButtonRetry)));
    auto* briefing = WaitFor<DabbetHunterPreHuntState>(hunt, "DabbetHunterPreHuntState", 1800);
    ASSERT_NE(nullptr, briefing) << Lines("Retry brought no briefing; the top states:", hunt.TopStates());
    ASSERT_TRUE(hunt.Tap(briefing->GetContinueBar(), TypeId('c', 'o', 'n', 't')));
    ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("World") && Hud(hunt) && !hunt.Game()->FindLevelWinState(); },
                              300));
    hud = Hud(hunt);
    StatusPanel& status = hud->GetStatusPanel();
    ASSERT_TRUE(hunt.RunUntil([&]() { return HudWidget::GetActiveWeapon() != nullptr; }, 300));
    hunt.Frames(60);
    EXPECT_NE(StatusPanel::kRewardShown, status.GetState()) << "the replay shows its quota met before a shot";
    ASSERT_NO_FATAL_FAILURE(ShootTheTwoBucks(hunt, hud));
    hunt.Frames(15);
    Snapshot(hunt, size, "replay_quota_met");
    EXPECT_TRUE(ShownClear(hunt, hud, FindNode(status.GetQuotaSlide(), kText), "", "the replay's quota met"));
    const DrawnElement coins = hunt.LookFor(status.GetRewardText());
    EXPECT_LT(coins.changed, 0.01) << "the replay shows coins (\"" << TextOf(status.GetRewardText())
                                   << "\") it does not pay";
}

/// The hunt run to its limit with the contract open and more time bought there: the hunt goes
/// on without "Time up"; at the limit again it shows as the hunt closes.
void ReadTheTimeUp(ScriptedHunt& hunt, const std::string& size)
{
    EnterTheNextHunt(hunt);
    if (::testing::Test::HasFatalFailure())
        return;
    DabbetHunterHUD* hud = Hud(hunt);
    StatusPanel& status = hud->GetStatusPanel();
    hunt.Game()->GetActiveInventory()->AddPremiumCurrency(1, 0);
    hunt.SetDrawing(false);
    const bool limit = hunt.RunUntil([&]() { return hunt.TopIs("ExtendLevelTimeState"); }, 150 * 30);
    hunt.SetDrawing(true);
    ASSERT_TRUE(limit) << Lines("no offer of more time at the limit; the top states:", hunt.TopStates());
    auto* offer = static_cast<ExtendLevelTimeState*>(hunt.Top());
    ASSERT_TRUE(hunt.RunUntil([&]() { return offer->GetPhase() == 2; }, 60)) << "the offer never came in";

    // More time bought: the hunt goes on, "Time up" gone.
    ASSERT_TRUE(hunt.Tap(&offer->GetAnchors(), TypeId('u', 'g', 'o', 'l')));
    ASSERT_TRUE(hunt.RunUntil([&]() { return offer->GetPhase() == 5; }, 120)) << "the time bought is not confirmed";
    hunt.Frames(10);
    ASSERT_TRUE(hunt.TapNode(FindButton(FindNode(&offer->GetAnchors(), TypeId('v', 'c', 'o', 'm')),
                                        TypeId('b', 'a', 'c', 'k'))));
    ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("World"); }, 120))
        << Lines("the hunt did not go on; the top states:", hunt.TopStates());
    hunt.Frames(30);
    EXPECT_LT(hunt.LookFor(status.GetText()).changed, 0.01) << "\"Time up\" stays after time was bought";
    EXPECT_NE(StatusPanel::kTimeUp, status.GetState());

    // At the limit again the hunt closes, "Time up" in sight.
    Level* level = hunt.Game()->GetLevelMgr().GetCurrentLevel();
    ASSERT_NE(nullptr, level);
    ASSERT_TRUE(hunt.RunUntil([&]() { return level->GetTimeRemaining() <= 0.0f; }, 40 * 30));
    ASSERT_TRUE(hunt.RunUntil([&]() { return status.GetState() == StatusPanel::kTimeUp; }, 5));
    Snapshot(hunt, size, "time_up_end");
    EXPECT_TRUE(ShownClear(hunt, hud, status.GetText(), "Time up", "\"Time up\" as the hunt closes"));
}

TEST(HuntStatusTest, AMissAndTheCoinsOfTheContractAreReadOnTheFrame)
{
    if (!RunAtEachWindowSize(&WriteAHunterOfTwoBucks, [](ScriptedHunt& hunt, const std::string& size) {
            ReadTheMissAndTheCoins(hunt, size);
            if (!testing::Test::HasFatalFailure())
                ExpectACleanRun(hunt);
        }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}

TEST(HuntStatusTest, AnEmptyGunAndItsReloadAreReadOnTheFrame)
{
    if (!RunAtEachWindowSize(&WriteAHunterWithTheFieldGun, [](ScriptedHunt& hunt, const std::string& size) {
            ReadTheEmptyGunAndItsReload(hunt, size);
            if (!testing::Test::HasFatalFailure())
                ExpectACleanRun(hunt);
        }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}
TEST(HuntStatusTest, AReplaysQuotaIsReadOnTheFrameWithoutCoins)
{
    if (!RunAtEachWindowSize(&WriteAHunterOfTwoBucks, [](ScriptedHunt& hunt, const std::string& size) {
            ReadTheReplaysQuotaWithoutCoins(hunt, size);
            if (!testing::Test::HasFatalFailure())
                ExpectACleanRun(hunt);
        }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}

TEST(HuntStatusTest, TheTimeUpIsReadOnTheFrame)
{
    if (!RunAtEachWindowSize(&WriteAHunterOfTwoBucks, [](ScriptedHunt& hunt, const std::string& size) {
            ReadTheTimeUp(hunt, size);
            if (!testing::Test::HasFatalFailure())
                ExpectACleanRun(hunt);
        }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}
}  // namespace HuntStatus
