// More time bought at a hunt's limit, played through the real program on data/ at 480x320 by
// touches: the offer's "1 Gold", then "Hunt on", and the hunt goes on with its Fire and Load
// drawn and answering touches, in a new player's tutorial hunt and in a seasoned player's.

#include "Main/HuntPlaySupport.h"

#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/GameStates/HUD/HudWidgets.h"
#include "HuntGame/Objects/DabbetHunterTutorialSteps.h"
#include "KestGame/GameStates/RewardPopUps.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Objects/Level/Level.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
using namespace SampleGame;

/// The button is drawn on the frame: on the screen, a good share of its box changes when it is
/// hidden.
::testing::AssertionResult ButtonDrawn(ScriptedHunt& hunt, KestSceneNode* button, const char* what)
{
    if (!button)
        return ::testing::AssertionFailure() << what << " is missing";
    const DrawnElement seen = hunt.LookFor(button);
    if (seen.onScreen && seen.changed > 0.2)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << " is not drawn (on the screen: " << seen.onScreen << ", "
                                         << int(seen.changed * 100.0) << "% of its box)";
}

/// The rounds the gun box of the gun in hand shows ("5/6"), drawn on the frame, or "(not drawn)".
std::string DrawnRounds(ScriptedHunt& hunt, DabbetHunterHUD* hud)
{
    for (int box = 0; box < 2; ++box)
    {
        KestSceneNode* rounds = hud->GetWeaponBox(box).GetAmmoText();
        const std::string text = TextOf(rounds);
        if (text.find('/') == std::string::npos)
            continue;
        const DrawnElement seen = hunt.LookFor(rounds);
        if (seen.onScreen && seen.changed > 0.05)
            return text;
    }
    return "(not drawn)";
}

/// The hunt is run to its limit with two gold held; the offer's "1 Gold" is tapped, then the
/// confirmation's "Hunt on": the World on top again with 25 seconds more, else a fatal failure.
void BuyMoreTimeAndHuntOn(ScriptedHunt& hunt)
{
    PlayerInventory* inventory = hunt.Game()->GetActiveInventory();
    ASSERT_NE(nullptr, inventory);
    inventory->AddPremiumCurrency(2 - inventory->GetPremiumCurrency(), 0);
    {
        UndrawnStretch undrawn(hunt);
        ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("ExtendLevelTimeState") || hunt.TopIs("LevelWin"); },
                                  130 * 30))
            << Lines("the hunt never came to its limit; the top states:", hunt.TopStates());
    }
    auto* offer = WaitFor<ExtendLevelTimeState>(hunt, "ExtendLevelTimeState", 30);
    ASSERT_NE(nullptr, offer) << Lines("no offer of more time at the limit; the top states:", hunt.TopStates());
    ASSERT_TRUE(hunt.RunUntil([&]() { return offer->IsPanelAtRest(); }, 90)) << "the offer never came to rest";
    ASSERT_TRUE(hunt.Tap(&offer->GetAnchors(), TypeId('u', 'g', 'o', 'l')));
    ASSERT_EQ(1, inventory->GetPremiumCurrency()) << "\"1 Gold\" took no gold";
    ASSERT_TRUE(hunt.RunUntil([&]() { return offer->IsPanelAtRest(); }, 120)) << "no confirmation after \"1 Gold\"";
    KestSceneNode* confirmation = FindNode(&offer->GetAnchors(), TypeId('v', 'c', 'o', 'm'));
    KestButton* huntOn = static_cast<KestButton*>(FindButton(confirmation, TypeId('b', 'a', 'c', 'k')));
    ASSERT_NE(nullptr, huntOn);
    ASSERT_EQ("Hunt on", TextOf(FindNode(huntOn, TypeId('t', 'e', 'x', 't'))));
    ASSERT_TRUE(hunt.TapNode(huntOn));
    ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("World"); }, 120))
        << Lines("\"Hunt on\" did not go back to the hunt; the top states:", hunt.TopStates());
    Level* level = hunt.Game()->GetLevelMgr().GetCurrentLevel();
    ASSERT_NE(nullptr, level);
    EXPECT_LT(20.0f, level->GetTimeRemaining()) << "the hunt got no more time";
}

/// Back in the hunt, Fire and Load are drawn where they were; a touch on Fire fires a round and
/// a touch on Load fills the gun, as the gun box shows.
void ExpectToHuntOn(ScriptedHunt& hunt, DabbetHunterHUD* hud, const std::string& who)
{
    // Their slide in settles.
    hunt.Frames(30);
    KestButton* fire = hud->GetFireButton().GetButton();
    KestButton* load = hud->GetReloadButton().GetButton();
    // (Only a button drawn is touched: a finger cannot reach one slid off the screen.)
    ASSERT_TRUE(ButtonDrawn(hunt, fire, "Fire")) << who << ", after \"Hunt on\"";
    ASSERT_TRUE(ButtonDrawn(hunt, load, "Load")) << who << ", after \"Hunt on\"";
    WeaponHandle* gun = FindPlayerWeapon();
    ASSERT_NE(nullptr, gun);
    // An empty gun is loaded first.
    if (gun->GetAmmo() == 0)
    {
        ASSERT_TRUE(hunt.TapNode(load));
        ASSERT_TRUE(hunt.RunUntil([&]() { return gun->GetAmmo() > 0 || !hunt.TopIs("World"); }, 150))
            << who << ": Load did not fill the empty gun";
    }
    const std::string before = DrawnRounds(hunt, hud);
    const int32_t rounds = gun->GetAmmo();
    ASSERT_LT(0, rounds) << who;
    // A hunter never shoots with a doe in the sights.
    for (int look = 0; look < 10 && DoeInTheSights(hud); ++look)
        hunt.Frames(20);
    ASSERT_TRUE(hunt.TapNode(fire));
    hunt.Frames(5);
    EXPECT_EQ(rounds - 1, gun->GetAmmo()) << who << ": a touch on Fire after \"Hunt on\" fired nothing";
    if (!hunt.TopIs("World"))
        return;
    const std::string after = DrawnRounds(hunt, hud);
    EXPECT_NE(before, after) << who << ": the gun box shows " << before << " before Fire and " << after << " after";
    EXPECT_NE(std::string("(not drawn)"), after) << who;
    // Load fills the gun again once the bolt has been worked.
    hunt.Frames(30);
    ASSERT_TRUE(hunt.TapNode(load));
    EXPECT_TRUE(hunt.RunUntil([&]() { return gun->GetAmmo() == gun->GetCartridgeSize() || !hunt.TopIs("World"); }, 150))
        << who << ": a touch on Load after \"Hunt on\" did not fill the gun (" << gun->GetAmmo() << "/"
        << gun->GetCartridgeSize() << ")";
}

struct MoreTimeCase
{
    const char* who;
    std::function<void(const std::string& documents)> prepare;
};

TEST(HuntOnAfterMoreTimeTest, FireAndLoadAreDrawnAndTakeTouchesAfterHuntOn)
{
    const MoreTimeCase cases[] = {
        // A new career's tutorial hunt, its pages passed by their buttons: the tutorial brings
        // in the hunt's buttons, the HUD not yet unlocked.
        {"the tutorial hunt", nullptr},
        // A seasoned player, the HUD whole from the start.
        {"a seasoned player's hunt", &WriteThreeCompletedSeriesMissions},
    };
    for (const MoreTimeCase& c : cases)
    {
        SCOPED_TRACE(c.who);
        ScriptedHunt hunt;
        hunt.CaptureFrames(true);
        hunt.SetDrawing(false);
        DabbetHunterHUD* hud = StartInMissionHunt(hunt, c.prepare);
        if (::testing::Test::IsSkipped() || !hud)
            return;
        if (!c.prepare)
        {
            ASSERT_TRUE(hunt.RunUntil([&]() { return TutorialOf(hunt) && !PageClass(hunt).empty(); }, 300))
                << "no tutorial over the first hunt";
        }
        for (int page = 0; page < 12 && TutorialOf(hunt) && !TutorialOf(hunt)->IsDone(); ++page)
        {
            TutorialState* tutorial = TutorialOf(hunt);
            const bool last = size_t(tutorial->GetTutorials().GetCurrentIndex() + 1) == tutorial->GetTutorials().GetCount();
            ASSERT_TRUE(hunt.TapNode(tutorial->GetFrameButton(last))) << PageClass(hunt);
            hunt.Frames(40);
        }
        ASSERT_TRUE(hunt.RunUntil([&]() { return TutorialOf(hunt) == nullptr; }, 120)) << "the tutorial stayed";
        hunt.Frames(30);
        // As the hunt goes on by its clock, Fire and Load are in view.
        ASSERT_TRUE(ButtonDrawn(hunt, hud->GetFireButton().GetButton(), "Fire")) << "before the limit";
        ASSERT_TRUE(ButtonDrawn(hunt, hud->GetReloadButton().GetButton(), "Load")) << "before the limit";
        BuyMoreTimeAndHuntOn(hunt);
        if (HasFatalFailure())
            return;
        ExpectToHuntOn(hunt, hud, c.who);
    }
}
}  // namespace
