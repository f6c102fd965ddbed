// The achievement banners and the current-contract screen: two achievements queued at once
// are announced one after the other; the contract screen without a contract finishes at its
// first active update, and without its page it stays doing nothing.

#include "PopUpStatesTestSupport.h"
#include "KestGame/GameStates/AchievementNotificationState.h"
#include "KestGame/GameStates/CurrentAchievementState.h"
#include "KestGame/Objects/Achievement/Achievement.h"

#include <gtest/gtest.h>

namespace
{
class AchievementStatesTest : public PopUpStatesTest
{
protected:
    void AfterSetUp() override
    {
        PopUpStatesTest::AfterSetUp();
        WriteAnchor("UI/AchievementNotificationState/AchievementNotificationState", "TopCenter",
                    "<tasn Name=\"main\" numc=\"1\" tid=\"0\" hidu=\"0.25\" isha=\"true\"><sion Name=\"slid\"/></tasn>");
    }
};
} // namespace

TEST_F(AchievementStatesTest, TwoQueuedAchievementsAreAnnouncedOneAfterTheOther)
{
    Achievement first;
    Achievement second;
    m_Game->QueueAchievementAnnouncement(&first);
    m_Game->QueueAchievementAnnouncement(&second);
    m_Game->Update();
    AchievementNotificationState* banner =
        static_cast<AchievementNotificationState*>(m_Game->FindAchievementNotificationState());
    ASSERT_NE(nullptr, banner);
    EXPECT_EQ(&second, banner->GetAchievement());  // the last queued first
    EXPECT_EQ(1u, m_Game->GetAnnouncementQueueSize());
    KestSceneNode* hold = banner->GetAnchors().FindAnchor(2, 0)->FindChild(TypeId('m', 'a', 'i', 'n'), 0,
                                                                           TypeId('t', 'a', 's', 'n'));
    ASSERT_NE(nullptr, hold);
    KestSceneNode* panel = hold->FindChild(TypeId('s', 'l', 'i', 'd'), 0, TypeId('s', 'i', 'o', 'n'));
    EXPECT_TRUE(IsPanelSliding(panel));  // the hold brings its panel in

    // The hold slides the banner in, holds it and slides it out; only then does the next one come.
    bool heldIn = false;
    const int frames = FramesUntil(
        [&] {
            AchievementNotificationState* shown =
                static_cast<AchievementNotificationState*>(m_Game->FindAchievementNotificationState());
            if (shown && shown->GetAchievement() == &first)
                return true;
            EXPECT_EQ(1u, m_Game->GetAnnouncementQueueSize());
            heldIn = heldIn || (shown && HasPanelArrivedIn(panel));
            return false;
        },
        200, true);
    ASSERT_GT(frames, 30);
    EXPECT_TRUE(heldIn);
    EXPECT_EQ(0u, m_Game->GetAnnouncementQueueSize());
    m_Game->RemoveAllStates();
}

TEST_F(AchievementStatesTest, TheContractScreenWithoutAContractFinishesAtItsFirstActiveUpdate)
{
    WriteAnchor("UI/CurrentAchievementState/", "MiddleCenter", "<sion Name=\"page\"/>");
    CurrentAchievementState* screen = new CurrentAchievementState();
    ASSERT_EQ(1, screen->Setup(0));
    m_Game->PushState(screen, kPlaceTop);
    screen->SetActive(false);
    EXPECT_EQ(1, screen->Update());
    Frames(1);
    EXPECT_EQ(nullptr, m_Game->FindStateByName("CurrentAchievementState"));

    // Without its page it stays and does nothing.
    Write("UI/CurrentAchievementState/MiddleCenter.xml", NodeFile(""));
    CurrentAchievementState bare;
    bare.Setup(0);
    bare.SetActive(true);
    EXPECT_EQ(1, bare.Update());
}
