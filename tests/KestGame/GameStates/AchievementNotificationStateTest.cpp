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
/// Stands in for the hold node of the banner layout (type 'tasn').
class HoldNode : public KestSceneNode
{
public:
    KEST_DECLARE_NODE_TYPE('t', 'a', 's', 'n')
};

class AchievementStatesTest : public PopUpStatesTest
{
protected:
    void AfterSetUp() override
    {
        PopUpStatesTest::AfterSetUp();
        static bool s_Registered = RegisterSceneNodeType<HoldNode>();
        (void)s_Registered;
        WriteAnchor("UI/AchievementNotificationState/AchievementNotificationState", "TopCenter",
                    "<tasn Name=\"main\" numc=\"1\"><sion Name=\"slid\"/></tasn>");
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
    m_Game->Update();
    m_Game->Update();
    EXPECT_EQ(banner, m_Game->FindAchievementNotificationState());
    EXPECT_EQ(1u, m_Game->GetAnnouncementQueueSize());

    // The hold node has slid the banner out: it finishes, then the next one comes.
    KestSceneNode* hold = banner->GetAnchors().FindAnchor(2, 0)->FindChild(TypeId('m', 'a', 'i', 'n'), 0,
                                                                           TypeId('t', 'a', 's', 'n'));
    ASSERT_NE(nullptr, hold);
    hold->FindChild(TypeId('s', 'l', 'i', 'd'), 0, TypeId('s', 'i', 'o', 'n'))->Pause();
    m_Game->Update();
    m_Game->Update();
    AchievementNotificationState* next =
        static_cast<AchievementNotificationState*>(m_Game->FindAchievementNotificationState());
    ASSERT_NE(nullptr, next);
    EXPECT_EQ(&first, next->GetAchievement());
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
