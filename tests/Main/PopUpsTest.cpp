// The pop-ups a player meets around the hunts, looked for on the picture: the real program on
// data/, headless, a hand-set clock and touches only. Each pop-up's panel, texts and buttons
// are found drawn on the frame read back from GL, and each button is followed to where it
// leads. Each screen's frame is written as a PNG into "PopUps" beside the test program.

#include "Main/HuntPlaySupport.h"
#include "Main/ScreenLayoutSupport.h"

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndState.h"
#include "HuntGame/GameStates/FrontEnd/FrontEndValues.h"
#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterOutcomePopUps.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"
#include "KestGame/GameStates/RewardPopUps.h"
#include "KestGame/GameStates/PlayerStatsBar.h"
#include "KestGame/GameStates/PushNotificationRequestState.h"
#include "KestGame/GameStates/RateMyAppState.h"
#include "KestGame/GameStates/ScreenSupport.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "Platform/PlatformNotifications.h"
#include "Platform/ServiceLog.h"
#include "Support/KestTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace
{
using namespace SampleGame;

const TypeId kHuntButton('p', 'l', 'a', 'y');
const TypeId kBack('b', 'a', 'c', 'k');
const TypeId kGold('u', 'g', 'o', 'l');
const TypeId kOkayButton('o', 'k', 'a', 'y');
const TypeId kCancel('c', 'a', 'n', 'c');
const TypeId kTitle('t', 'i', 't', 'l');
const TypeId kText('t', 'e', 'x', 't');
const char kPopUpButtonArt[] = "UI/Buttons/Button.png";
const char kPanelArt[] = "UI/Panels/PanelSolid.png";

/// The first line a text node shows.
std::string FontTextOf(const KestFontHandleBase* text)
{
    const TextPrintCommand* line = text ? text->GetPrintCommand(0) : nullptr;
    return line && line->text ? std::string(line->text, size_t(line->length)) : std::string();
}

/// Writes the screen as it stands as "<step>.png".
void PopUpSnapshot(ScriptedHunt& run, const std::string& step)
{
    const std::string folder = FramesFolder("PopUps");
    EXPECT_TRUE(WritePNG(folder + "/" + step + ".png", run.Redraw())) << step;
}

/// The element drawn on the frame: a share of its box changes when it is hidden, and (with
/// art) what is drawn there is in the art's colours.
::testing::AssertionResult Drawn(ScriptedHunt& run, KestSceneNode* node, const char* what, const char* art = nullptr,
                                 double share = 0.3)
{
    if (!node)
        return ::testing::AssertionFailure() << what << ": no node";
    const DrawnElement found = run.LookFor(node, art);
    char box[96];
    std::snprintf(box, sizeof(box), "(%.0f,%.0f - %.0f,%.0f)", found.box.x0, found.box.y0, found.box.x1, found.box.y1);
    if (!found.onScreen)
        return ::testing::AssertionFailure() << what << ": its box " << box << " is off the screen";
    if (found.changed < share || (art && found.matchesArt < 0.6))
        return ::testing::AssertionFailure() << what << ": not drawn in its box " << box << ": "
                                             << int(found.changed * 100) << "% of its pixels are its own, "
                                             << int(found.matchesArt * 100) << "% of those in its art's colours";
    return ::testing::AssertionSuccess();
}

/// The screen below a pop-up stays drawn around its panel: hardly a pixel outside the panel's
/// box is black (a screen paused under the pop-up leaves the window black there).
void ExpectTheScreenBelowAround(ScriptedHunt& run, KestSceneNode* panel, const char* what)
{
    ScreenBox box;
    ASSERT_TRUE(panel && run.ScreenBoxOf(panel, &box)) << what << ": no panel";
    const Frame frame = run.Redraw();
    ASSERT_FALSE(frame.Empty());
    const float scale = float(frame.width) / float(GetEngineGraphics()->GetScreenWidth(5));
    int outside = 0, black = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
        {
            const float ex = (float(x) + 0.5f) / scale, ey = (float(y) + 0.5f) / scale;
            if (ex >= box.x0 && ex <= box.x1 && ey >= box.y0 && ey <= box.y1)
                continue;
            ++outside;
            const unsigned char* pixel = frame.At(x, y);
            if (pixel[0] < 16 && pixel[1] < 16 && pixel[2] < 16)
                ++black;
        }
    ASSERT_GT(outside, frame.width * frame.height / 5) << what << ": the panel fills the window";
    EXPECT_LT(double(black) / double(outside), 0.05)
        << what << ": " << int(100.0 * black / outside) << "% of the window around the panel is black";
}

bool OnTheThemeSelect(ScriptedHunt& run)
{
    return FrontEnd(run) && FrontEnd(run)->GetTopPageId() == kPageThemeSelect && run.TopIs("FrontEndStateBase");
}

KestSceneNode* ThemeSelect(ScriptedHunt& run) { return &FrontEnd(run)->GetThemeSelectPage().GetAnchors(); }

/// A seasoned player (three series missions done) whose energy is spent and who holds the gold.
void WriteAPlayerWithoutEnergyHolding(const std::string& documents, int gold)
{
    WriteThreeCompletedSeriesMissions(documents);
    ASSERT_TRUE(KestWriteFile(
        (fs::path(documents) / "Inventory.xml").string(),
        "<?xml version=\"1.0\" ?>\n<KestXMLDescriptiveNodeFile Version=\"1\"><Inventory Version=\"2\" "
        "PlayerName=\"DabbetHunter\" StartingLives=\"3\" InitialisedInventory=\"true\">"
        "<coin Name=\"coin\"><x0 ItemName=\"Coin\" ItemCount=\"500\"/></coin>"
        "<pcur Name=\"pcur\"><x0 ItemName=\"PremiumCurrency\" ItemCount=\"" +
            std::to_string(gold) +
            "\"/></pcur>"
            "<eref Name=\"eref\"><x0 ItemName=\"EnergyRefill\" ItemCount=\"0\"/></eref>"
            "<weap Name=\"weap\"><x0 ItemName=\"SniperRifle\" ItemCount=\"1\" Equipped=\"RightPrimary\"/></weap>"
            "</Inventory></KestXMLDescriptiveNodeFile>\n"));
}

/// The same holding the five gold a refill costs.
void WriteAPlayerWithoutEnergy(const std::string& documents)
{
    WriteAPlayerWithoutEnergyHolding(documents, OutOfEnergyState::kGoldPrice);
}

/// From the start to the theme select of a seasoned player.
void ToTheThemeSelect(ScriptedHunt& run, int32_t* energy)
{
    PlayFromTheTitleMenu(run, energy);
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(run.RunUntil([&]() { return OnTheThemeSelect(run); }, 300))
        << Lines("no theme select; the top states:", run.TopStates());
    run.Frames(60);
}

/// The theme select's Hunt! tapped, checking first that it is drawn.
void TapHunt(ScriptedHunt& run)
{
    KestSceneNode* hunt = FindButton(ThemeSelect(run), kHuntButton);
    ASSERT_TRUE(Drawn(run, hunt, "the theme select's Hunt!", kPopUpButtonArt, 0.1));
    ASSERT_TRUE(run.TapNode(hunt));
}

// ---------------------------------------------------------------------------
// A doe shot
// ---------------------------------------------------------------------------

TEST(PopUpsTest, ADoeShotEndsTheHuntWithItsPopUpAndGoOnLeadsToTheThemeSelect)
{
    ScriptedHunt run;
    // Only the frames the checks look at are drawn (by LookFor and Redraw).
    run.CaptureFrames(true);
    run.SetDrawing(false);
    if (!run.Start(&WriteThreeCompletedSeriesMissions))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    int32_t energy = 0;
    ToTheThemeSelect(run, &energy);
    if (HasFatalFailure())
        return;
    // The next mission is the range's; the second card's ("Five bucks in all") is a hunt on
    // the meadow, with its does.
    ASSERT_TRUE(run.Tap(ThemeSelect(run), TypeId('b', 'u', 't', '1')));
    auto* briefing = WaitFor<DabbetHunterPreHuntState>(run, "DabbetHunterPreHuntState", 900);
    ASSERT_NE(nullptr, briefing) << Lines("no briefing; the top states:", run.TopStates());
    ASSERT_TRUE(run.Tap(briefing->GetContinueBar(), TypeId('c', 'o', 'n', 't')));
    ASSERT_TRUE(run.RunUntil([&]() { return run.TopIs("World"); }, 120));
    DabbetHunterHUD* hud = Hud(run);
    ASSERT_NE(nullptr, hud);

    // The sights onto the nearest doe and Fire, until one falls.
    const char* popUpName = "DabbetHunterKilledADoeState";
    auto doeDown = [&]() { return run.Game()->FindStateByName(popUpName) != nullptr; };
    for (int shot = 0; shot < 30 && !doeDown() && run.TopIs("World"); ++shot)
    {
        Vector2 sights;
        hud->GetCrosshairPosition(&sights, 1);
        Vector2 doe;
        if (!FindCreatureNear("DabbetDoe", sights, &doe))
        {
            run.Frames(30);
            continue;
        }
        DragSightsTo(
            run, hud,
            [&](Vector2* at) {
                Vector2 now;
                hud->GetCrosshairPosition(&now, 1);
                return FindCreatureNear("DabbetDoe", now, at);
            },
            600, doeDown);
        if (doeDown())
            break;
        run.TapNode(hud->GetFireButton().GetButton());
        run.Frames(30);
        if (shot % 4 == 3)
        {
            run.TapNode(hud->GetReloadButton().GetButton());
            run.Frames(60);
        }
    }
    auto* popUp = WaitFor<DabbetHunterKilledADoeState>(run, popUpName, 300);
    ASSERT_NE(nullptr, popUp) << Lines("no doe fell, or no pop-up came; the top states:", run.TopStates());
    run.Frames(30);
    PopUpSnapshot(run, "01_doe_shot");
    KestSceneNode* page = popUp->GetPage();
    ASSERT_NE(nullptr, page);
    EXPECT_TRUE(Drawn(run, FindNode(page, TypeId('b', 'a', 'c', 'k')), "the doe pop-up's panel", kPanelArt, 0.5));
    EXPECT_TRUE(Drawn(run, FindNode(page, kTitle), "the doe pop-up's title", nullptr, 0.05));
    EXPECT_TRUE(Drawn(run, FindNode(page, kText), "the doe pop-up's text", nullptr, 0.05));
    // The aiming overlays are put away under the pop-up.
    EXPECT_FALSE(hud->GetCrosshairNormal() && hud->GetCrosshairNormal()->IsWorldVisible()) << "the sights still show";
    KestSceneNode* goOn = FindButton(popUp->GetContinueBar(), TypeId('c', 'o', 'n', 't'));
    ASSERT_TRUE(Drawn(run, goOn, "the doe pop-up's Go on", kPopUpButtonArt, 0.3));
    ASSERT_TRUE(run.TapNode(goOn));
    ASSERT_TRUE(run.RunUntil([&]() { return OnTheThemeSelect(run); }, 900))
        << Lines("Go on never reached the theme select; the top states:", run.TopStates());
    run.Frames(60);
    PopUpSnapshot(run, "02_after_the_doe");
    EXPECT_EQ(nullptr, run.Game()->FindWorldState()) << "the hunt outlived its doe";
    EXPECT_TRUE(Drawn(run, FindButton(ThemeSelect(run), kHuntButton), "the theme select's Hunt! after the doe", kPopUpButtonArt, 0.1));
    ExpectACleanRun(run);
}

/// The share of the box's pixels that differ between two frames of the same size.
double ChangedBetween(const Frame& a, const Frame& b, const ScreenBox& box)
{
    if (a.Empty() || a.width != b.width || a.height != b.height)
        return 1.0;
    const float scale = float(a.width) / float(GetEngineGraphics()->GetScreenWidth(5));
    const int x0 = std::max(0, int(box.x0 * scale)), x1 = std::min(a.width, int(box.x1 * scale));
    const int y0 = std::max(0, int(box.y0 * scale)), y1 = std::min(a.height, int(box.y1 * scale));
    int pixels = 0, changed = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
        {
            const unsigned char* p = a.At(x, y);
            const unsigned char* q = b.At(x, y);
            ++pixels;
            if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) >= 24)
                ++changed;
        }
    return pixels ? double(changed) / pixels : 1.0;
}

// ---------------------------------------------------------------------------
// Out of energy, and the refill bought with gold
// ---------------------------------------------------------------------------

/// The out-of-energy pop-up over the theme select, once its page has slid in.
OutOfEnergyState* WaitForTheOffer(ScriptedHunt& run)
{
    return WaitFor<OutOfEnergyState>(run, "OutOfEnergyState", 120);
}

/// The layout a node lies in: its topmost parent.
KestSceneNode* LayoutOf(KestSceneNode* node)
{
    while (node && node->GetParent())
        node = node->GetParent();
    return node;
}

/// The offer's panel, its title, its energy line and both buttons drawn.
void ExpectTheOfferDrawn(ScriptedHunt& run, OutOfEnergyState* offer, bool full)
{
    KestSceneNode* layout = LayoutOf(offer->GetTimerText(0));
    ASSERT_NE(nullptr, layout) << "the offer has no layout";
    EXPECT_TRUE(Drawn(run, FindNode(layout, TypeId('b', 'a', 'c', 'k')), "the offer's panel", kPanelArt, 0.5));
    ExpectTheScreenBelowAround(run, FindNode(layout, TypeId('b', 'a', 'c', 'k')), "the out-of-energy offer");
    EXPECT_TRUE(Drawn(run, FindNode(layout, kTitle), "the offer's title", nullptr, 0.05));
    // The gold the player holds, as it is now (a refill just bought has spent some).
    KestSceneNode* held = FindNode(layout, TypeId('h', 'g', 'o', 'l'));
    EXPECT_TRUE(Drawn(run, held, "the gold held", nullptr, 0.05));
    const PlayerInventory* inventory = run.Game()->GetActiveInventory();
    EXPECT_EQ("You have " + std::to_string(inventory ? inventory->GetPremiumCurrency() : -1) + " gold", TextOf(held));
    // Beside it the gem, the gold's own picture (the stats bar's coin counts cash).
    EXPECT_TRUE(Drawn(run, FindNode(layout, TypeId('h', 'g', 'e', 'm')), "the gem beside the gold held", "UI/Shop/Gem.png",
                      0.2));
    if (full)
        EXPECT_TRUE(Drawn(run, FindNode(FindNode(layout, TypeId('e', 'f', 'u', 'l')), kText), "'energy is full'", nullptr,
                          0.05));
    else
        for (int line = 0; line < 3; ++line)
            EXPECT_TRUE(Drawn(run, offer->GetTimerText(line), ("the refill time's line " + std::to_string(line)).c_str(),
                              nullptr, 0.05));
    EXPECT_TRUE(Drawn(run, FindButton(layout, kGold), "the offer's 5 Gold", kPopUpButtonArt));
    EXPECT_TRUE(Drawn(run, FindButton(layout, kBack), "the offer's Not now", kPopUpButtonArt));
}

/// The request to send notices, which the theme select puts up once energy has run out: its
/// panel, its words (the reason on two small lines) and both answers drawn; answered by the
/// button, it leaves the theme select on top.
void AnswerTheNoticeRequest(ScriptedHunt& run, const TypeId& answer, const char* step)
{
    auto* request = WaitFor<PushNotificationRequestState>(run, "PushNotificationRequestState", 300);
    ASSERT_NE(nullptr, request) << Lines("no request to send notices; the top states:", run.TopStates());
    PopUpSnapshot(run, step);
    KestSceneNode* panel = request->GetPanel();
    ASSERT_NE(nullptr, panel);
    EXPECT_TRUE(Drawn(run, FindNode(panel, TypeId('b', 'a', 'c', 'k')), "the request's panel", kPanelArt, 0.5));
    ExpectTheScreenBelowAround(run, FindNode(panel, TypeId('b', 'a', 'c', 'k')), "the request to send notices");
    EXPECT_TRUE(Drawn(run, FindNode(panel, kTitle), "the request's title", nullptr, 0.05));
    EXPECT_TRUE(Drawn(run, FindNode(panel, kText), "the request's question", nullptr, 0.05));
    EXPECT_TRUE(Drawn(run, FindNode(panel, TypeId('t', 'x', 't', '2')), "the request's reason", nullptr, 0.05));
    EXPECT_TRUE(Drawn(run, FindButton(panel, kOkayButton), "the request's Yes", kPopUpButtonArt));
    EXPECT_TRUE(Drawn(run, FindButton(panel, kCancel), "the request's No", kPopUpButtonArt));
    ASSERT_TRUE(run.Tap(panel, answer));
    ASSERT_TRUE(run.RunUntil([&]() { return OnTheThemeSelect(run); }, 120))
        << Lines("the request was not left; the top states:", run.TopStates());
    run.Frames(30);
}

/// Out of energy at each window size: Hunt! brings the offer of a refill, left by Not now; a
/// contract's card brings it again, and 5 Gold buys ten refills, told by the reward pop-up; after its OK the offer has gone with the
/// energy it asked for (the theme select is drawn again where its panel stood), and Hunt!
/// starts a hunt with the bought energy.
TEST(PopUpsTest, WithoutEnergyHuntOffersARefillThatGoldBuysAndTheRewardIsShown)
{
    const bool started = RunAtEachWindowSize(&WriteAPlayerWithoutEnergy, [](ScriptedHunt& run,
                                                                             const std::string& size) {
        // Only the frames the checks look at are drawn (by LookFor and Redraw).
        run.SetDrawing(false);
        const std::string at = size + "_";
        int32_t energy = -1;
        ToTheThemeSelect(run, &energy);
        if (::testing::Test::HasFatalFailure())
            return;
        PlayerInventory* inventory = run.Game()->GetActiveInventory();
        ASSERT_EQ(0, energy);
        ASSERT_EQ(5, inventory->GetPremiumCurrency());
        // Energy spent: the player is asked once whether notices may come; No.
        AnswerTheNoticeRequest(run, kCancel, (at + "03_notice_request").c_str());
        if (::testing::Test::HasFatalFailure())
            return;
        PopUpSnapshot(run, at + "04_theme_select_without_energy");
        const Frame themeSelect = run.Redraw();

        // Hunt! without energy: the offer with the time to the next refill, left by Not now for
        // the theme select, energy unchanged.
        TapHunt(run);
        if (::testing::Test::HasFatalFailure())
            return;
        OutOfEnergyState* offer = WaitForTheOffer(run);
        ASSERT_NE(nullptr, offer) << Lines("no out-of-energy pop-up; the top states:", run.TopStates());
        PopUpSnapshot(run, at + "05_out_of_energy");
        ExpectTheOfferDrawn(run, offer, false);
        EXPECT_EQ("10", FontTextOf(offer->GetTimerText(1)));
        EXPECT_EQ("MINUTES", FontTextOf(offer->GetTimerText(2)));
        ASSERT_TRUE(run.Tap(LayoutOf(offer->GetTimerText(0)), kBack));
        ASSERT_TRUE(run.RunUntil([&]() { return OnTheThemeSelect(run); }, 120))
            << Lines("Not now never came back; the top states:", run.TopStates());
        run.Frames(30);
        EXPECT_EQ(nullptr, run.Game()->FindOutOfEnergyState());
        EXPECT_EQ(0, inventory->GetEnergyRefills());
        EXPECT_EQ(nullptr, run.Game()->FindWorldState()) << "a hunt started without energy";

        // Again, from the first contract's card this time, and 5 Gold: the offer slides away, the
        // reward pop-up tells of the refills.
        KestSceneNode* card = FindButton(ThemeSelect(run), TypeId('b', 'u', 't', '0'));
        ASSERT_TRUE(Drawn(run, card, "the first contract's card", nullptr, 0.1));
        ASSERT_TRUE(run.TapNode(card));
        offer = WaitForTheOffer(run);
        ASSERT_NE(nullptr, offer) << Lines("no out-of-energy pop-up the second time; the top states:",
                                           run.TopStates());
        run.Frames(30);
        ScreenBox panel;
        ASSERT_TRUE(run.ScreenBoxOf(FindNode(LayoutOf(offer->GetTimerText(0)), TypeId('b', 'a', 'c', 'k')), &panel));
        const Frame offered = run.Redraw();
        ASSERT_TRUE(run.Tap(LayoutOf(offer->GetTimerText(0)), kGold));
        auto* reward = WaitFor<CoinsAwardedState>(run, "CoinsAwardedState", 120);
        ASSERT_NE(nullptr, reward) << Lines("no reward pop-up; the top states:", run.TopStates());
        PopUpSnapshot(run, at + "06_energy_reward");
        EXPECT_EQ(0, inventory->GetPremiumCurrency());
        EXPECT_EQ(10, inventory->GetEnergyRefills());
        EXPECT_EQ("10 energy refills", reward->GetAnnouncement());
        EXPECT_TRUE(Drawn(run, reward->GetText(), "the reward's words", nullptr, 0.05));
        KestSceneNode* rewardLayout = LayoutOf(reward->GetPanel());
        EXPECT_TRUE(Drawn(run, FindNode(rewardLayout, TypeId('b', 'a', 'c', 'k')), "the reward's panel", kPanelArt, 0.5));
        ExpectTheScreenBelowAround(run, FindNode(rewardLayout, TypeId('b', 'a', 'c', 'k')), "the refill's reward");
        ASSERT_TRUE(Drawn(run, FindButton(rewardLayout, kOkayButton), "the reward's OK", kPopUpButtonArt));
        ASSERT_TRUE(run.Tap(rewardLayout, kOkayButton));

        // OK: the energy is full, so the offer has gone with the reward; the theme select is
        // drawn again where the offer's panel stood.
        ASSERT_TRUE(run.RunUntil([&]() { return OnTheThemeSelect(run); }, 180))
            << Lines("the refill left the theme select covered; the top states:", run.TopStates());
        run.Frames(30);
        PopUpSnapshot(run, at + "07_energy_bought");
        EXPECT_EQ(nullptr, run.Game()->FindOutOfEnergyState()) << "the out-of-energy offer outlived the refill";
        const Frame after = run.Redraw();
        EXPECT_GT(ChangedBetween(offered, after, panel), 0.3) << "the offer's panel still shows";
        EXPECT_LT(ChangedBetween(themeSelect, after, panel), 0.1) << "the theme select is not drawn where the offer stood";
        // Hunt! starts a hunt with the bought energy.
        TapHunt(run);
        if (::testing::Test::HasFatalFailure())
            return;
        ASSERT_NE(nullptr, WaitFor<DabbetHunterPreHuntState>(run, "DabbetHunterPreHuntState", 900))
            << Lines("no hunt with the bought energy; the top states:", run.TopStates());
        EXPECT_EQ(9, inventory->GetEnergyRefills());
        ExpectACleanRun(run);
    });
    if (!started)
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}

/// The mean brightness (0 to 255) of the node's box on the screen as it stands.
double MeanBrightnessOf(ScriptedHunt& run, KestSceneNode* node)
{
    ScreenBox box;
    if (!run.ScreenBoxOf(node, &box))
        return -1.0;
    const Frame frame = run.Redraw();
    const float scale = float(frame.width) / float(GetEngineGraphics()->GetScreenWidth(5));
    const int x0 = std::max(0, int(box.x0 * scale)), x1 = std::min(frame.width, int(box.x1 * scale));
    const int y0 = std::max(0, int(box.y0 * scale)), y1 = std::min(frame.height, int(box.y1 * scale));
    double sum = 0.0;
    int pixels = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
        {
            const unsigned char* p = frame.At(x, y);
            sum += (p[0] + p[1] + p[2]) / 3.0;
            ++pixels;
        }
    return pixels ? sum / pixels : -1.0;
}

/// Out of energy with too little gold (2 of the 5 a refill costs): the offer's line says how much
/// is missing, over the gold held, and its 5 Gold is drawn as unavailable, as the shop draws a
/// price the player cannot pay; pressed, it buys nothing and the offer stays as it was. Not now
/// leaves it.
TEST(PopUpsTest, WithTooLittleGoldTheRefillSaysWhyAndLooksUnavailable)
{
    ScriptedHunt run;
    // Only the frames the checks look at are drawn (by LookFor and Redraw).
    run.CaptureFrames(true);
    run.SetDrawing(false);
    if (!run.Start([](const std::string& documents) { WriteAPlayerWithoutEnergyHolding(documents, 2); }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    int32_t energy = -1;
    ToTheThemeSelect(run, &energy);
    if (HasFatalFailure())
        return;
    PlayerInventory* inventory = run.Game()->GetActiveInventory();
    ASSERT_EQ(0, energy);
    ASSERT_EQ(2, inventory->GetPremiumCurrency());
    AnswerTheNoticeRequest(run, kCancel, "08_notice_request_with_little_gold");
    if (HasFatalFailure())
        return;
    TapHunt(run);
    if (HasFatalFailure())
        return;
    OutOfEnergyState* offer = WaitForTheOffer(run);
    ASSERT_NE(nullptr, offer) << Lines("no out-of-energy pop-up; the top states:", run.TopStates());
    run.Frames(30);
    PopUpSnapshot(run, "09_out_of_energy_with_little_gold");
    KestSceneNode* layout = LayoutOf(offer->GetTimerText(0));
    KestSceneNode* held = FindNode(layout, TypeId('h', 'g', 'o', 'l'));
    KestSceneNode* why = FindNode(layout, TypeId('o', 'f', 'f', 'e'));
    // Why: the offer's line says what is missing, over the gold held.
    EXPECT_EQ("10 refills cost 5 gold: 3 more needed", TextOf(why));
    EXPECT_EQ("You have 2 gold", TextOf(held));
    EXPECT_TRUE(Drawn(run, why, "what is missing", nullptr, 0.05));
    EXPECT_TRUE(Drawn(run, held, "the gold held", nullptr, 0.05));
    // Inside the panel, clear of the gold held and its gem below it and of the buttons.
    ScreenBox whyBox;
    ASSERT_TRUE(run.ScreenBoxOf(why, &whyBox));
    const struct
    {
        const char* what;
        KestSceneNode* node;
    } parts[] = {{"the gold held", held},
                 {"the gem", FindNode(layout, TypeId('h', 'g', 'e', 'm'))},
                 {"5 Gold", FindButton(layout, kGold)},
                 {"Not now", FindButton(layout, kBack)}};
    for (const auto& part : parts)
    {
        ScreenBox box;
        ASSERT_TRUE(run.ScreenBoxOf(part.node, &box)) << part.what;
        EXPECT_FALSE(LayoutDetail::Overlap(whyBox, box, 0.5f)) << "what is missing lies on " << part.what;
    }
    ScreenBox panelBox;
    ASSERT_TRUE(run.ScreenBoxOf(FindNode(layout, TypeId('b', 'a', 'c', 'k')), &panelBox));
    EXPECT_TRUE(LayoutDetail::Inside(whyBox, panelBox, 0.5f)) << "what is missing runs off the offer's panel";
    // And it looks so: 5 Gold drawn as the shop draws a price the player cannot pay, Not now as ever.
    KestSceneNode* gold = FindButton(layout, kGold);
    KestSceneNode* notNow = FindButton(layout, kBack);
    ASSERT_NE(nullptr, gold);
    ASSERT_NE(nullptr, notNow);
    EXPECT_FLOAT_EQ(ScreenSupport::kUnavailableOpacity, gold->GetOpacity()) << "5 Gold looks as if it could be paid";
    EXPECT_FLOAT_EQ(1.0f, notNow->GetOpacity());
    EXPECT_LT(MeanBrightnessOf(run, gold) + 20.0, MeanBrightnessOf(run, notNow)) << "5 Gold is not drawn dimmed";
    // Pressed, it buys nothing: no gold spent, no energy, no reward, the offer as it was.
    ASSERT_TRUE(run.Tap(layout, kGold));
    run.Frames(60);
    EXPECT_EQ(2, inventory->GetPremiumCurrency());
    EXPECT_EQ(0, inventory->GetEnergyRefills());
    EXPECT_EQ(nullptr, run.Game()->FindStateByName("CoinsAwardedState"));
    EXPECT_EQ(static_cast<GameState*>(offer), run.Game()->FindOutOfEnergyState());
    EXPECT_EQ("10 refills cost 5 gold: 3 more needed", TextOf(why));
    ASSERT_TRUE(run.Tap(layout, kBack));
    ASSERT_TRUE(run.RunUntil([&]() { return OnTheThemeSelect(run); }, 120))
        << Lines("Not now never came back; the top states:", run.TopStates());
    ExpectACleanRun(run);
}

// ---------------------------------------------------------------------------
// Energy over time
// ---------------------------------------------------------------------------

/// The first energy cell of the theme select's stats bar.
KestSceneNode* FirstEnergyCell(ScriptedHunt& run)
{
    auto* node = static_cast<PlayerStatsBarNode*>(FindNode(ThemeSelect(run), TypeId('p', 's', 'b', 'a')));
    PlayerStatsBarState* stats = node ? node->GetStatsBarState() : nullptr;
    KestSceneNode* grid = stats ? stats->GetCellGrid() : nullptr;
    return grid && grid->GetChildCount() > 0 ? grid->GetChild(0) : nullptr;
}

TEST(PopUpsTest, NoticesAllowedEnergyComesBackAsTheClockMovesOn)
{
    ScriptedHunt run;
    // Only the frames the checks look at are drawn (by LookFor and Redraw).
    run.CaptureFrames(true);
    run.SetDrawing(false);
    if (!run.Start(&WriteAPlayerWithoutEnergy))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    GetPlatformNotifications().Reset();
    int32_t energy = -1;
    ToTheThemeSelect(run, &energy);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(0, energy);
    AnswerTheNoticeRequest(run, kOkayButton, "08_notice_request");
    if (HasFatalFailure())
        return;
    // Yes: the notice of the recharge is booked.
    EXPECT_NE(nullptr, GetPlatformNotifications().Find("AutoIncrement.EnergyRefill"));
    // The empty cell is not lit.
    EXPECT_LT(run.LookFor(FirstEnergyCell(run), "UI/FrontEnd/EnergyCell.png").matchesArt, 0.6);

    // Ten minutes on the game's clock bring one refill back, lit on the stats bar.
    PlayerInventory* inventory = run.Game()->GetActiveInventory();
    run.Game()->SetClockOffset(run.Game()->GetClockOffset() + 11 * 60);
    ASSERT_TRUE(run.RunUntil([&]() { return inventory->GetEnergyRefills() == 1; }, 300))
        << "no energy came back; " << inventory->GetEnergyRefills() << " held";
    run.Frames(30);
    PopUpSnapshot(run, "09_energy_came_back");
    EXPECT_TRUE(Drawn(run, FirstEnergyCell(run), "the refilled energy cell", "UI/FrontEnd/EnergyCell.png", 0.3));
    GetPlatformNotifications().Reset();
    ExpectACleanRun(run);
}

// ---------------------------------------------------------------------------
// The offer to rate the game
// ---------------------------------------------------------------------------

/// A player well on in the first series: thirteen missions done.
void WriteAPlayerWellOnInTheFirstSeries(const std::string& documents)
{
    WriteCompletedSeriesMissions(documents, 13);
}

/// From the title menu's 'play' to the offer to rate the game over the theme select, its panel
/// drawn (*offer and *panel, else a fatal failure).
void ToTheRateOffer(ScriptedHunt& run, RateMyAppState** offer, KestSceneNode** panel)
{
    int32_t energy = 0;
    PlayFromTheTitleMenu(run, &energy);
    if (::testing::Test::HasFatalFailure())
        return;
    *offer = WaitFor<RateMyAppState>(run, "RateMyAppState", 600);
    ASSERT_NE(nullptr, *offer) << Lines("no offer to rate the game; the top states:", run.TopStates());
    *panel = FindNode(&(*offer)->GetAnchors(), TypeId('p', 'a', 'n', 'e'));
    ASSERT_TRUE(Drawn(run, *panel, "the offer's panel", "UI/Panels/PanelSolid.png", 0.3));
}

/// A player well on in the first series is asked on the theme select to rate the game; the
/// page stays drawn around the question, and Later answers it.
TEST(PopUpsTest, TheRateOfferComesOverTheThemeSelectAndLaterAnswersIt)
{
    ScriptedHunt run;
    // Only the frames the checks look at are drawn (by LookFor and Redraw).
    run.CaptureFrames(true);
    run.SetDrawing(false);
    if (!run.Start(&WriteAPlayerWellOnInTheFirstSeries))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    RateMyAppState* offer = nullptr;
    KestSceneNode* panel = nullptr;
    ToTheRateOffer(run, &offer, &panel);
    if (HasFatalFailure())
        return;
    PopUpSnapshot(run, "10_rate_offer");
    ExpectTheScreenBelowAround(run, panel, "the offer to rate the game");
    ASSERT_TRUE(run.Tap(&offer->GetAnchors(), TypeId('l', 'a', 't', 'e')));
    ASSERT_TRUE(run.RunUntil([&]() { return OnTheThemeSelect(run); }, 120))
        << Lines("Later did not lead back to the theme select; the top states:", run.TopStates());
    ExpectACleanRun(run);
}

/// Rate it asks the platform for the store's review page: on this machine the request is
/// written to the services' log (nothing leaves it), the offer closes and the theme select
/// answers again.
TEST(PopUpsTest, RateItAsksThePlatformForTheReviewPageAndClosesTheOffer)
{
    const bool ran = RunAtEachWindowSize(&WriteAPlayerWellOnInTheFirstSeries, [](ScriptedHunt& run, const std::string& size) {
        RateMyAppState* offer = nullptr;
        KestSceneNode* panel = nullptr;
        ToTheRateOffer(run, &offer, &panel);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(run.Tap(&offer->GetAnchors(), TypeId('y', 'e', 's', ' '))) << size;
        ASSERT_TRUE(run.RunUntil([&]() { return OnTheThemeSelect(run); }, 120))
            << Lines("Rate it did not lead back to the theme select; the top states:", run.TopStates());
        EXPECT_EQ(nullptr, run.Game()->FindStateByName("RateMyAppState")) << size;
        const std::string page = "viewContentsUserReviews?id=";
        run.Stop();
        const std::string serviceLog = ReadAll(fs::path(run.Documents()) / ServiceLog::GetFileName());
        EXPECT_NE(std::string::npos, serviceLog.find(page))
            << size << ": the review page was not asked for; the documents' services log:\n" << serviceLog;
    });
    if (!ran)
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}

// ---------------------------------------------------------------------------
// The contract's own pop-ups on the theme select
// ---------------------------------------------------------------------------

/// A tap on one of the contract's facts (its light, its kind of hunt) or on its reward opens
/// that item's pop-up, drawn over the page; Close shuts it and the page answers again.
TEST(PopUpsTest, AContractsFactsAndRewardOpenTheirPopUpsOnATap)
{
    ScriptedHunt run;
    run.CaptureFrames(true);
    if (!run.Start(&WriteThreeCompletedSeriesMissions))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
    int32_t energy = -1;
    ToTheThemeSelect(run, &energy);
    if (HasFatalFailure())
        return;
    DabbetHunterFrontEndPageThemeSelect& page = FrontEnd(run)->GetThemeSelectPage();
    DabbetHunterContractPane& pane = page.GetContractPane();
    const TypeId noPopUp('?', '?', '?', '?');
    struct Item
    {
        TypeId id;
        KestSceneNode* button;
        KestSceneNode* popUp;
    };
    const TypeId fact('a', 'i', '0', '0');
    const TypeId reward('r', 'e', 'w', 'a');
    const Item items[] = {
        {fact, ScreenSupport::Child(pane.GetInfoGrid(), fact), pane.GetInfoItemPopup(fact)},
        {reward, FindButton(ThemeSelect(run), reward), pane.GetRewardPopup()},
    };
    for (const Item& item : items)
    {
        const std::string name = item.id == reward ? "the reward" : "the contract's first fact";
        ASSERT_NE(nullptr, item.button) << name << ": no button";
        ASSERT_NE(nullptr, item.popUp) << name << ": no pop-up";
        ASSERT_TRUE(run.TapNode(item.button)) << name << " is not on the screen";
        ASSERT_TRUE(run.RunUntil([&]() { return page.GetOpenPopUp() == item.id; }, 60))
            << "a tap on " << name << " opened no pop-up";
        run.Frames(20);
        PopUpSnapshot(run, "11_" + std::string(item.id == reward ? "reward" : "fact") + "_pop_up");
        EXPECT_TRUE(Drawn(run, item.popUp, (name + "'s pop-up").c_str(), nullptr, 0.2));
        ASSERT_TRUE(run.Tap(item.popUp, TypeId('c', 'l', 'o', 's'))) << name << "'s pop-up has no Close";
        ASSERT_TRUE(run.RunUntil([&]() { return page.GetOpenPopUp() == noPopUp; }, 60))
            << "Close left " << name << "'s pop-up open";
    }
    ExpectACleanRun(run);
}

// ---------------------------------------------------------------------------
// A swipe under a pop-up on the theme select
// ---------------------------------------------------------------------------

/// The picture of a theme on the theme select (its page among the theme pictures).
KestSceneNode* ThemePicture(ScriptedHunt& run, int theme)
{
    return FindNode(FindNode(ThemeSelect(run), TypeId('p', 'a', 'g', char('0' + theme))), TypeId('p', 'i', 'c', 't'));
}

std::string ThemeArt(int theme) { return "UI/FrontEnd/Themes/Theme" + std::to_string(theme) + ".png"; }

/// A swipe: a finger from one point to another (engine pixels) over ten frames, the screen
/// drawn while it is still held at the end of its way; then lifted, and the page given time to
/// settle. The frame while held is answered.
struct Swipe
{
    const char* name;
    float x0, y0, x1, y1;
};

Frame SwipeHolding(ScriptedHunt& run, const Swipe& swipe)
{
    EngineTouchBegan("swipe", swipe.x0, swipe.y0);
    run.Frame();
    for (int i = 1; i <= 10; ++i)
    {
        const float t = float(i) / 10.0f;
        EngineTouchMoved("swipe", swipe.x0 + (swipe.x1 - swipe.x0) * t, swipe.y0 + (swipe.y1 - swipe.y0) * t);
        run.Frame();
    }
    run.Frames(5);
    const Frame held = run.Redraw();
    EngineTouchEnded("swipe");
    run.Frames(30);
    return held;
}

/// An open pop-up on the theme select takes every touch but its own: a swipe leftwards (towards
/// the next theme) across the theme's picture, or across the middle of the screen where the
/// pop-up lies, neither turns to the next theme nor moves the theme's picture or title, while
/// the finger is held or after. Once the pop-up is closed the swipe turns to the next theme.
TEST(PopUpsTest, ASwipeUnderAContractsPopUpLeavesTheThemeUntilItIsClosed)
{
    const bool started = RunAtEachWindowSize(&WriteThreeCompletedSeriesMissions, [](ScriptedHunt& run,
                                                                                    const std::string& size) {
        // Only the frames the checks look at are drawn.
        run.SetDrawing(false);
        int32_t energy = -1;
        ToTheThemeSelect(run, &energy);
        if (::testing::Test::HasFatalFailure())
            return;
        DabbetHunterFrontEndPageThemeSelect& page = FrontEnd(run)->GetThemeSelectPage();
        const int theme = SelectedThemeIndex;
        ASSERT_LT(theme, 3) << size << ": no theme after the one shown";
        KestSceneNode* picture = ThemePicture(run, theme);
        KestSceneNode* title =
            FindNode(FindNode(ThemeSelect(run), TypeId('t', 'n', 'a', 'm')), TypeId('n', 'a', 'm', 'e'));
        ScreenBox pictureBox, titleBox;
        ASSERT_TRUE(picture && run.ScreenBoxOf(picture, &pictureBox)) << size << ": no picture of the theme";
        ASSERT_TRUE(title && run.ScreenBoxOf(title, &titleBox)) << size << ": no title of the theme";
        ASSERT_TRUE(Drawn(run, picture, "the theme's picture", ThemeArt(theme).c_str())) << size;
        const float width = float(GetEngineGraphics()->GetScreenWidth(5));
        const float height = float(GetEngineGraphics()->GetScreenHeight(5));
        // Each begins where no button lies (a press under the pop-up would be a tap, not a swipe).
        const Swipe swipes[] = {
            {"across the theme's picture", pictureBox.x1 - 5.0f, pictureBox.CentreY(),
             pictureBox.x1 - 5.0f - 0.35f * width, pictureBox.CentreY()},
            {"across the middle of the screen", 0.75f * width, 0.5f * height, 0.25f * width, 0.5f * height},
        };

        const TypeId fact('a', 'i', '0', '0');
        ASSERT_TRUE(run.TapNode(ScreenSupport::Child(page.GetContractPane().GetInfoGrid(), fact)))
            << size << ": the contract's first fact is not on the screen";
        ASSERT_TRUE(run.RunUntil([&]() { return page.GetOpenPopUp() == fact; }, 60))
            << size << ": a tap on the contract's first fact opened no pop-up";
        run.Frames(20);
        // Looked up afresh each time: the contract pane builds its facts anew for another theme.
        const auto popUp = [&]() { return page.GetContractPane().GetInfoItemPopup(fact); };
        ASSERT_TRUE(Drawn(run, popUp(), "the fact's pop-up", nullptr, 0.2)) << size;
        const Frame open = run.Redraw();
        PopUpSnapshot(run, "12_pop_up_before_the_swipes_" + size);
        for (const Swipe& swipe : swipes)
        {
            const Frame held = SwipeHolding(run, swipe);
            const Frame after = run.Redraw();
            const std::pair<const Frame*, const char*> looks[] = {{&held, "while the finger was held"},
                                                                  {&after, "after"}};
            for (const auto& look : looks)
            {
                const double moved = ChangedBetween(open, *look.first, pictureBox);
                EXPECT_LT(moved, 0.05) << size << ": a swipe " << swipe.name
                                       << " changed the theme's picture under the pop-up " << look.second << " ("
                                       << int(moved * 100) << "% of its box)";
                const double retitled = ChangedBetween(open, *look.first, titleBox);
                EXPECT_LT(retitled, 0.05) << size << ": a swipe " << swipe.name
                                          << " changed the theme's title under the pop-up " << look.second << " ("
                                          << int(retitled * 100) << "% of its box)";
            }
            ASSERT_TRUE(Drawn(run, popUp(), "the fact's pop-up after the swipe", nullptr, 0.2))
                << size << ", " << swipe.name;
        }
        PopUpSnapshot(run, "13_pop_up_after_the_swipes_" + size);
        EXPECT_TRUE(Drawn(run, picture, "the theme's picture after the swipes", ThemeArt(theme).c_str())) << size;

        // Closed, the page answers the swipe again: the next theme's picture and title take the place.
        ASSERT_TRUE(run.Tap(popUp(), TypeId('c', 'l', 'o', 's'))) << size << ": the pop-up has no Close";
        ASSERT_TRUE(run.RunUntil([&]() { return page.GetOpenPopUp() == TypeId('?', '?', '?', '?'); }, 60))
            << size << ": Close left the pop-up open";
        run.Frames(20);
        EXPECT_FALSE(Drawn(run, popUp(), "the closed pop-up", nullptr, 0.2)) << size;
        const Frame closed = run.Redraw();
        SwipeHolding(run, swipes[0]);
        PopUpSnapshot(run, "14_swipe_after_the_close_" + size);
        EXPECT_TRUE(Drawn(run, ThemePicture(run, theme + 1), "the next theme's picture after the swipe",
                          ThemeArt(theme + 1).c_str()))
            << size;
        EXPECT_GT(ChangedBetween(closed, run.Redraw(), titleBox), 0.3) << size << ": the title stayed as it was";
        ExpectACleanRun(run);
    });
    if (!started)
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}
}  // namespace
