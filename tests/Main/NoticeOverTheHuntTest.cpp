// The request to send notices met in the middle of a hunt, as a seasoned player meets it: the
// real program on data/, headless, its clock set by hand, touches between frames. The player
// holds gold and a spent energy refill; the hunt runs out of time, a gold buys more, and while
// the hunt goes on (or while the offer of time or its confirmation is up) the refill comes
// back as the game's clock moves on, which asks for leave to send the notice of the next one.
// The request's panel and both its buttons are drawn, Yes and No each answer it, and the hunt
// goes on afterwards with its clock running and its buttons back. The frames of the requests
// met are written into "NoticeOverTheHunt/<test>" beside the test program.

#include "Main/HuntPlaySupport.h"
#include "Main/ProgramPathSupport.h"

#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "KestGame/GameStates/PushNotificationRequestState.h"
#include "KestGame/GameStates/RewardPopUps.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Objects/Level/Level.h"
#include "Platform/PlatformNotifications.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>

namespace NoticeOverTheHunt
{
using namespace SampleGame;

const TypeId kYes('o', 'k', 'a', 'y');
const TypeId kNo('c', 'a', 'n', 'c');
const TypeId kBack('b', 'a', 'c', 'k');
const TypeId kPay('u', 'g', 'o', 'l');
const char kPanelArt[] = "UI/Panels/PanelSolid.png";
const char kButtonArt[] = "UI/Buttons/Button.png";
const char kRefillNotice[] = "AutoIncrement.EnergyRefill";

/// Three series missions done, three gold, and one energy refill spent a moment ago (it comes
/// back ten minutes after the game starts).
void WriteAPlayerWithGold(const std::string& documents)
{
    WriteThreeCompletedSeriesMissions(documents);
    TiXmlDocument inventory;
    ASSERT_TRUE(inventory.LoadFile((fs::path(kDataFolder) / "Inventory/Inventory.xml").string().c_str()));
    TiXmlElement* items = inventory.RootElement()->FirstChildElement("Inventory");
    ASSERT_NE(nullptr, items);
    TiXmlElement* energy = items->FirstChildElement("eref");
    ASSERT_NE(nullptr, energy);
    energy->FirstChildElement("x0")->SetAttribute("ItemCount", 9);
    TiXmlElement gold("pcur");
    gold.SetAttribute("Name", "pcur");
    TiXmlElement count("x0");
    count.SetAttribute("ItemName", "PremiumCurrency");
    count.SetAttribute("ItemCount", 3);
    gold.InsertEndChild(count);
    items->InsertEndChild(gold);
    ASSERT_TRUE(inventory.SaveFile((fs::path(documents) / "Inventory.xml").string().c_str()));
}

/// The node is drawn where it lies: a share of its box changes when it is hidden, mostly in
/// its art's colours.
::testing::AssertionResult DrawnInItsArt(ScriptedHunt& hunt, KestSceneNode* node, const char* what, const char* art)
{
    if (!node)
        return ::testing::AssertionFailure() << what << ": no node";
    const DrawnElement found = hunt.LookFor(node, art);
    if (!found.onScreen || found.changed < 0.3 || found.matchesArt < 0.6)
        return ::testing::AssertionFailure() << what << " is not drawn: " << int(found.changed * 100)
                                             << "% of its box is its own, " << int(found.matchesArt * 100)
                                             << "% of that in its art's colours";
    return ::testing::AssertionSuccess();
}

/// Where the game's clock moves on while the hunt's time is bought.
enum When
{
    kWhileTheHuntGoesOn,
    kOverTheOffer,
    kOverTheConfirmation,
};

struct NoticeCase
{
    const char* name;
    When when;
    TypeId answer;
};

/// Ten minutes and more pass on the game's clock: the spent refill comes back, and the notice
/// of the next one asks for leave. The request is waited for on top, its panel settled; it is
/// drawn whole and answered; the state it came over is on top again.
void MeetAndAnswerTheRequest(ScriptedHunt& hunt, const NoticeCase& c)
{
    const std::string below = hunt.Top() ? hunt.Top()->GetName() : "";
    hunt.Game()->SetClockOffset(hunt.Game()->GetClockOffset() + 11 * 60);
    ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("PushNotificationRequestState"); }, 120))
        << Lines("no request to send notices; the top states:", hunt.TopStates());
    hunt.Frames(30);
    auto* request = static_cast<PushNotificationRequestState*>(hunt.Top());
    WritePNG(FramesFolder("NoticeOverTheHunt") + "/480_request.png", hunt.Redraw());
    KestSceneNode* panel = request->GetPanel();
    ASSERT_NE(nullptr, panel);
    EXPECT_TRUE(DrawnInItsArt(hunt, FindNode(panel, TypeId('b', 'a', 'c', 'k')), "the request's panel", kPanelArt));
    EXPECT_TRUE(DrawnInItsArt(hunt, FindButton(panel, kYes), "the request's Yes", kButtonArt));
    EXPECT_TRUE(DrawnInItsArt(hunt, FindButton(panel, kNo), "the request's No", kButtonArt));
    ASSERT_TRUE(hunt.Tap(panel, c.answer));
    ASSERT_TRUE(hunt.RunUntil([&]() { return !hunt.Game()->FindStateByName("PushNotificationRequestState"); }, 120))
        << "the request did not answer its " << (c.answer == kYes ? "Yes" : "No");
    EXPECT_TRUE(hunt.TopIs(below.c_str())) << Lines("the top states:", hunt.TopStates());
    // Yes books the notice of the next refill; No books nothing.
    EXPECT_EQ(c.answer == kYes, GetPlatformNotifications().Find(kRefillNotice) != nullptr);
}

void BuyTimeAndMeetTheRequest(ScriptedHunt& hunt, DabbetHunterHUD* hud, const NoticeCase& c)
{
    // The hunt runs out of time; the offer of more comes up.
    ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("ExtendLevelTimeState") || hunt.TopIs("LevelWin"); }, 130 * 30));
    auto* offer = WaitFor<ExtendLevelTimeState>(hunt, "ExtendLevelTimeState", 30);
    ASSERT_NE(nullptr, offer) << Lines("no offer of more time; the top states:", hunt.TopStates());
    if (c.when == kOverTheOffer)
    {
        MeetAndAnswerTheRequest(hunt, c);
        if (::testing::Test::HasFatalFailure())
            return;
        hunt.Frames(20);
    }
    ASSERT_TRUE(hunt.Tap(&offer->GetAnchors(), kPay));
    ASSERT_TRUE(hunt.RunUntil([&]() { return offer->GetPhase() == 5; }, 120)) << "the confirmation never came in";
    hunt.Frames(10);
    if (c.when == kOverTheConfirmation)
    {
        MeetAndAnswerTheRequest(hunt, c);
        if (::testing::Test::HasFatalFailure())
            return;
        hunt.Frames(20);
    }
    ASSERT_TRUE(hunt.TapNode(FindButton(FindNode(&offer->GetAnchors(), TypeId('v', 'c', 'o', 'm')), kBack)));
    ASSERT_TRUE(hunt.RunUntil([&]() { return hunt.TopIs("World"); }, 120))
        << Lines("the hunt did not go on; the top states:", hunt.TopStates());
    if (c.when == kWhileTheHuntGoesOn)
    {
        hunt.Frames(30);
        MeetAndAnswerTheRequest(hunt, c);
        if (::testing::Test::HasFatalFailure())
            return;
    }
    // The hunt goes on: its clock runs and Fire is back in its corner.
    Level* level = hunt.Game()->GetLevelMgr().GetCurrentLevel();
    ASSERT_NE(nullptr, level);
    hunt.Frames(45);
    const float remaining = level->GetTimeRemaining();
    hunt.Frames(60);
    EXPECT_TRUE(hunt.TopIs("World")) << Lines("the hunt stopped; the top states:", hunt.TopStates());
    EXPECT_LT(level->GetTimeRemaining(), remaining - 1.5f) << "the hunt's clock stands";
    const DrawnElement fire = hunt.LookFor(hud->GetFireButton().GetButton());
    EXPECT_TRUE(fire.onScreen && fire.changed > 0.2) << "Fire is not drawn";
}

class NoticeOverTheHuntTest : public ::testing::TestWithParam<NoticeCase>
{
};

TEST_P(NoticeOverTheHuntTest, IsDrawnWholeAnswersItsButtonsAndTheHuntGoesOn)
{
    const NoticeCase& c = GetParam();
    ScriptedHunt hunt;
    // Only the frames the checks look at are drawn (by LookFor and Redraw).
    hunt.CaptureFrames(true);
    hunt.SetDrawing(false);
    GetPlatformNotifications().Reset();
    DabbetHunterHUD* hud = StartInMissionHunt(hunt, &WriteAPlayerWithGold);
    if (!hud)
        return;
    BuyTimeAndMeetTheRequest(hunt, hud, c);
    GetPlatformNotifications().Reset();
    if (!HasFatalFailure())
        ExpectACleanRun(hunt);
}

/// A new player's first request comes over the first hunt as it opens: the HUD's boxes and
/// buttons do not come in behind it only to go again as the briefing opens after it.
TEST(NoticeOverTheHuntStartTest, TheFirstRequestComesOverTheHuntWithoutTheHudFlashingInBehindIt)
{
    if (!RunAtEachWindowSize(nullptr, [](ScriptedHunt& hunt, const std::string& size) {
            hunt.SetDrawing(false);
            GetPlatformNotifications().Reset();
            int32_t energy = 0;
            PlayFromTheTitleMenu(hunt, &energy);
            if (HasFatalFailure())
                return;
            auto* request = WaitFor<PushNotificationRequestState>(hunt, "PushNotificationRequestState", 1800);
            ASSERT_NE(nullptr, request) << Lines("no request over the first hunt; the top states:", hunt.TopStates());
            DabbetHunterHUD* hud = Hud(hunt);
            ASSERT_NE(nullptr, hud);
            // The request stays up a while, the player reading it.
            hunt.Frames(60);
            EXPECT_TRUE(WritePNG(FramesFolder("NoticeOverTheHunt") + "/" + size + "_first_request.png", hunt.Redraw()));
            std::vector<std::string> behind;
            for (const auto& box : HudBoxNodes(hud, true))
                if (hunt.LookFor(box.second).changed > 0.02)
                    behind.push_back(box.first);
            ASSERT_TRUE(hunt.Tap(request->GetPanel(), kNo));
            auto* briefing = WaitFor<GameState>(hunt, "DabbetHunterPreHuntState", 600);
            ASSERT_NE(nullptr, briefing) << Lines("no briefing after the request; the top states:", hunt.TopStates());
            EXPECT_TRUE(WritePNG(FramesFolder("NoticeOverTheHunt") + "/" + size + "_first_briefing.png", hunt.Redraw()));
            for (const auto& box : HudBoxNodes(hud, true))
            {
                if (std::find(behind.begin(), behind.end(), box.first) != behind.end())
                {
                    EXPECT_LT(0.02, hunt.LookFor(box.second).changed)
                        << box.first << " came in behind the request and went as the briefing opened";
                }
            }
            GetPlatformNotifications().Reset();
        }))
        GTEST_SKIP() << "no headless OpenGL ES 1.1 context";
}

INSTANTIATE_TEST_SUITE_P(
    Requests, NoticeOverTheHuntTest,
    ::testing::Values(NoticeCase{"YesWhileTheHuntGoesOn", kWhileTheHuntGoesOn, kYes},
                      NoticeCase{"NoWhileTheHuntGoesOn", kWhileTheHuntGoesOn, kNo},
                      NoticeCase{"YesOverTheOffer", kOverTheOffer, kYes},
                      NoticeCase{"NoOverTheConfirmation", kOverTheConfirmation, kNo}),
    [](const ::testing::TestParamInfo<NoticeCase>& info) { return std::string(info.param.name); });
}  // namespace NoticeOverTheHunt
