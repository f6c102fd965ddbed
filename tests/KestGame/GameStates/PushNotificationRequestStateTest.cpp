// The asking notices wired to the game: the push-notification request (registration, the
// answer callback, a covered request, one covered and uncovered as it slides out, the input
// gate) and the rate-the-app pop-up (answers stored only as the review page allows), both read
// back from the save.

#include "PopUpStatesTestSupport.h"
#include "KestGame/GameStates/PushNotificationRequestState.h"
#include "KestGame/GameStates/RateMyAppState.h"
#include "Platform/PlatformNotifications.h"

#include <gtest/gtest.h>

#include <ctime>

namespace
{
const TypeId kPushOkay('o', 'k', 'a', 'y');
const TypeId kCancel('c', 'a', 'n', 'c');

class AskingNoticesTest : public PopUpStatesTest
{
protected:
    void AfterSetUp() override
    {
        PopUpStatesTest::AfterSetUp();
        GetPlatformNotifications().Reset();
        WriteAnchor("UI/PushNotificationRequestState/PushNotificationRequestState", "MiddleCenter",
                    "<scnn Name=\"main\" numc=\"1\"><sion Name=\"slid\"/></scnn>");
        WriteAnchor("UI/RateMyAppState/", "MiddleCenter", "<scnn Name=\"main\" numc=\"1\"><sion Name=\"slid\"/></scnn>");
        m_Caller = new AskingState();
        m_Game->PushState(m_Caller, kPlaceTop);
    }
    void BeforeTearDown() override
    {
        GetPlatformNotifications().Reset();
        PopUpStatesTest::BeforeTearDown();
    }
    PushNotificationRequestState* Request()
    {
        EXPECT_EQ(2, m_Game->ScheduleLocalNotification("energy", "May we tell you?", "Full", 1000));
        return static_cast<PushNotificationRequestState*>(m_Game->FindStateByName("PushNotificationRequestState"));
    }

    AskingState* m_Caller = nullptr;
    RecordingOnline m_Online;
};
} // namespace

TEST_F(AskingNoticesTest, OkayRegistersAnswersTheGameAndIsSaved)
{
    PushNotificationRequestState* request = Request();
    ASSERT_NE(nullptr, request);
    EXPECT_EQ("May we tell you?", request->GetMessageText());
    KestSceneNode* panel = request->GetPanel();
    EXPECT_TRUE(HasPanelArrivedOut(panel));  // shown at its first update
    Frames(1);
    EXPECT_TRUE(IsPanelSliding(panel));
    ASSERT_GT(FramesUntil([&] { return HasPanelArrivedIn(panel); }), 10);
    EXPECT_EQ(1, request->HandleMessage(&kPushOkay, &ButtonReleaseMessageId()));
    EXPECT_EQ(1, m_Online.m_Registrations);
    EXPECT_TRUE(m_Game->HasRequestedPushAccess());
    EXPECT_EQ(2, Saves());  // the offer, then the answer
    ASSERT_EQ(1u, GetPlatformNotifications().GetScheduled().size());
    Frames(1);
    EXPECT_EQ(request, m_Game->FindStateByName("PushNotificationRequestState"));  // sliding out
    EXPECT_GT(FramesUntil([&] { return m_Game->FindStateByName("PushNotificationRequestState") == nullptr; }), 10);
}

TEST_F(AskingNoticesTest, ACoveredRequestFinishesWithoutAnAnswerAndInputWaitsAFrameAfterReactivation)
{
    PushNotificationRequestState* request = Request();
    ASSERT_NE(nullptr, request);
    Frames(1);
    // Covered and uncovered in one frame: the next frame's release is the first that counts.
    request->HandleMessage(&GameStateSenderId(), &GameStateDeactivateId());
    request->HandleMessage(&GameStateSenderId(), &GameStateReactivateId());
    EXPECT_EQ(0, request->HandleMessage(&kCancel, &ButtonReleaseMessageId()));
    EXPECT_FALSE(request->IsClosing());

    // A blocking state covers it: it finishes at its next update, nobody is answered.
    AskingState* cover = new AskingState("Cover");
    m_Game->PushState(cover, kPlaceTop);
    Frames(1);
    EXPECT_EQ(nullptr, m_Game->FindStateByName("PushNotificationRequestState"));
    EXPECT_EQ(0, m_Online.m_Registrations);
    EXPECT_FALSE(m_Game->HasRequestedPushAccess());
    EXPECT_TRUE(GetPlatformNotifications().GetScheduled().empty());
}

TEST_F(AskingNoticesTest, AnAnsweredRequestCoveredAndUncoveredWhileItSlidesOutStillFinishes)
{
    // Declined, then covered by a blocking state (a loading screen) that leaves again before
    // the panel is out: the request goes on closing and is gone once its panel is out, rather
    // than staying on the stack unseen and blocking the caller for good.
    struct Cover : AskingState
    {
        Cover() : AskingState("Cover") {}
        int Update() override { return m_bDone ? 0 : 1; }
        bool m_bDone = false;
    };
    PushNotificationRequestState* request = Request();
    ASSERT_NE(nullptr, request);
    ASSERT_GT(FramesUntil([&] { return HasPanelArrivedIn(request->GetPanel()); }), 0);
    EXPECT_EQ(1, request->HandleMessage(&kCancel, &ButtonReleaseMessageId()));
    Frames(2);
    Cover* cover = new Cover();
    m_Game->PushState(cover, kPlaceTop);
    Frames(2);
    cover->m_bDone = true;
    Frames(1);
    ASSERT_EQ(request, m_Game->FindStateByName("PushNotificationRequestState"));
    ASSERT_FALSE(HasPanelArrivedOut(request->GetPanel())) << "the cover must leave while the panel slides out";
    EXPECT_TRUE(request->IsClosing());
    EXPECT_GT(FramesUntil([&] { return m_Game->FindStateByName("PushNotificationRequestState") == nullptr; }), 0)
        << "the declined request stays on the stack";
    Frames(1);
    EXPECT_TRUE(m_Caller->IsActive());
    EXPECT_EQ(0, m_Online.m_Registrations);
    EXPECT_TRUE(GetPlatformNotifications().GetScheduled().empty());
}

TEST_F(AskingNoticesTest, RateMyAppStoresEachAnswerOnlyAsTheReviewPageAllows)
{
    struct Case
    {
        TypeId button;
        bool opens;
        int stored;
    } cases[] = {
        {TypeId('y', 'e', 's', ' '), false, 0},  // the page did not open: nothing stored
        {TypeId('l', 'a', 't', 'e'), true, 3},
        {TypeId('y', 'e', 's', ' '), true, 1},
    };
    for (const Case& c : cases)
    {
        m_Online.m_bOpens = c.opens;
        m_Online.m_Urls.clear();
        GameState* offer = nullptr;
        static_cast<CountingGame*>(m_Game.get())->SetRateState(0, 0);
        ASSERT_EQ(1, m_Game->OfferRateApp(m_Caller)) << c.stored;
        offer = m_Game->FindStateByName("RateMyAppState");
        ASSERT_NE(nullptr, offer);
        Frames(2);
        EXPECT_EQ(1, offer->HandleMessage(&c.button, &ButtonReleaseMessageId()));
        EXPECT_EQ(c.stored, m_Game->GetRateUserResponse());
        EXPECT_EQ(c.stored != 0 ? 1 : 0, Saves()) << c.stored;
        static_cast<CountingGame*>(m_Game.get())->m_Saves = 0;
        Frames(2);
        EXPECT_EQ(nullptr, m_Game->FindStateByName("RateMyAppState")) << "closes whatever the page did";
        if (c.button == TypeId('y', 'e', 's', ' '))
        {
            ASSERT_EQ(1u, m_Online.m_Urls.size()) << c.stored;
            EXPECT_NE(std::string::npos, m_Online.m_Urls[0].find("viewContentsUserReviews"));
        }
    }
    // Accepted: never offered again.
    static_cast<CountingGame*>(m_Game.get())->SetRateState(0, 0);
    EXPECT_EQ(0, m_Game->OfferRateApp(m_Caller));
}
