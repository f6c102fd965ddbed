// The hunt HUD's top-centre status panel on the HUD layout, stepped by engine timer 2 with a
// real weapon: out of ammunition, the reload's pips, the contract's coin reward (once a hunt,
// interrupting a reload), and the time-up display that stays until the next hunt.

#include "HuntGame/GameStates/HUD/HuntHudTestSupport.h"
#include "KestGame/Objects/Achievement/Achievement.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
const TypeId kPanelLevelSender('l', 'e', 'v', 'l');

class StatusPanelTest : public HuntHudTest
{
protected:
    /// A contract paying 50 coins as the current group's active mission, the player with a
    /// rifle of 30 rounds changing its cartridge in 1 s, and the hunt HUD reset for the hunt.
    void MakeHunt(const std::string& condition =
                      "<Condition Name=\"StartRaceCondition\" Guid=\"1\" CountStored=\"1\" Count=\"1\"/>")
    {
        Write("Missions/Missions.xml",
              "<KestXMLDescriptiveNodeFile Version=\"1\"><MissionManager Name=\"MissionManager\">"
              "<AchievementGroup Name=\"AchievementGroup\" Guid=\"10\" GroupName=\"Theme 0\">"
              "<Achievement Name=\"Achievement\" Guid=\"101\" MissionName=\"Hunt\">" +
                  condition +
                  "<AchievementReward Name=\"CoinAchievementReward\" ItemCount=\"50\"/></Achievement>"
              "</AchievementGroup></MissionManager></KestXMLDescriptiveNodeFile>");
        ASSERT_TRUE(m_Game->m_Missions.Load());
        AchievementGroup* group = m_Game->m_Missions.GetCurrentGroup();
        ASSERT_NE(nullptr, group);
        ASSERT_GT(group->GetNumActiveAchievements(), 0);
        m_Contract = group->GetActiveAchievement(0);
        ASSERT_FALSE(m_Contract->IsComplete());
        SpawnPlayer();
        m_Rifle = GiveWeapon(0, "Rifle", "CartridgeSize='30' CartridgeChangeTime='1' CartridgeChangeAutomatic='0'");
        ASSERT_NE(nullptr, m_Rifle);
        m_Hud = MakeHud();
        m_Hud->OnLevelEnter(m_World);
        m_World->SetActive(true);
        m_Panel = &m_Hud->GetStatusPanel();
        ASSERT_NE(nullptr, m_Panel->GetSite());
        ASSERT_EQ(StatusPanel::kPipCount, m_Panel->GetPipCount());
    }
    int LitPips()
    {
        int lit = 0;
        for (int i = 0; i < m_Panel->GetPipCount(); ++i)
        {
            if (m_Panel->GetPip(i)->GetState() == kSceneNodePlaying)
            {
                EXPECT_EQ(i, lit) << "pips light in order";
                ++lit;
            }
        }
        return lit;
    }
    static bool Playing(KestSceneNode* node) { return node && node->GetState() == kSceneNodePlaying; }

    Achievement* m_Contract = nullptr;
    WeaponHandle* m_Rifle = nullptr;
    DabbetHunterHUD* m_Hud = nullptr;
    StatusPanel* m_Panel = nullptr;
};
} // namespace

TEST_F(StatusPanelTest, AnEmptyWeaponShowsOutOfAmmoThenTheReloadsPipsFillAndTheDisplayGoesIdle)
{
    MakeHunt();
    Frames(1);
    EXPECT_EQ(StatusPanel::kIdle, m_Panel->GetState());
    EXPECT_FALSE(Playing(m_Panel->GetSite()));

    m_Rifle->SetAmmo(0);
    Frames(2);
    EXPECT_EQ(StatusPanel::kEmpty, m_Panel->GetState());
    EXPECT_TRUE(Playing(m_Panel->GetSite()));
    EXPECT_TRUE(Playing(m_Panel->GetOutOfAmmoPanel()));
    EXPECT_FALSE(Playing(m_Panel->GetReloadPanel()));

    m_Rifle->Reload();
    ASSERT_TRUE(m_Rifle->IsChangingCartridge());
    Frames(1);
    EXPECT_EQ(StatusPanel::kReloadStarted, m_Panel->GetState());
    int frames = 1;
    while (m_Rifle->IsChangingCartridge() && frames < 90)
    {
        Frames(1);
        ++frames;
        if (!m_Rifle->IsChangingCartridge())
            break;
        EXPECT_EQ(StatusPanel::kReloading, m_Panel->GetState());
        EXPECT_TRUE(Playing(m_Panel->GetReloadPanel()));
        EXPECT_FALSE(Playing(m_Panel->GetOutOfAmmoPanel()));
        const float progress =
            1.0f - m_Rifle->GetCartridgeChangeTimeRemaining() / m_Rifle->GetEffectiveCartridgeChangeTime();
        // The weapon may step before or after the panel in a frame: one pip either way.
        EXPECT_NEAR(int(progress * 9.0f), LitPips(), 1) << frames;
    }
    EXPECT_NEAR(30, frames, 2);
    Frames(1);
    EXPECT_EQ(StatusPanel::kIdle, m_Panel->GetState());
    EXPECT_FALSE(Playing(m_Panel->GetSite()));
}

TEST_F(StatusPanelTest, AWeaponReloadingByItselfGoesStraightToTheReloadDisplay)
{
    MakeHunt();
    m_Rifle->SetAmmo(0);
    m_Rifle->Reload();
    Frames(1);
    EXPECT_EQ(StatusPanel::kReloadStarted, m_Panel->GetState());
    Frames(1);
    EXPECT_EQ(StatusPanel::kReloading, m_Panel->GetState());
    EXPECT_FALSE(Playing(m_Panel->GetOutOfAmmoPanel()));
    EXPECT_TRUE(Playing(m_Panel->GetReloadPanel()));
}

TEST_F(StatusPanelTest, TheQuotaInterruptsAReloadWithItsCoinRewardOnceAHunt)
{
    MakeHunt();
    m_Rifle->SetAmmo(0);
    m_Rifle->Reload();
    Frames(3);
    ASSERT_EQ(StatusPanel::kReloading, m_Panel->GetState());

    m_Contract->SetComplete(true);
    GetLevel()->SetElapsedTime(42.0f);
    Frames(1);
    EXPECT_EQ(StatusPanel::kRewardShown, m_Panel->GetState());
    EXPECT_EQ(50, m_Panel->GetRewardAmount());
    EXPECT_EQ("+50", TextOf(m_Panel->GetRewardText()));
    EXPECT_FLOAT_EQ(42.0f, GetLevel()->GetQuotaMetTime());
    EXPECT_TRUE(Playing(m_Panel->GetBonusPanel()));
    EXPECT_FALSE(Playing(m_Panel->GetReloadPanel()));
    // The quota slide enters on the first frame, the reward slide 0.075 s later.
    EXPECT_TRUE(m_Panel->GetQuotaSlide()->IsTransitioningIn());
    EXPECT_FALSE(m_Panel->GetRewardSlide()->IsTransitioningIn());
    Frames(2);
    EXPECT_TRUE(m_Panel->GetRewardSlide()->IsTransitioningIn() || m_Panel->GetRewardSlide()->IsIn());

    // 1.5 s in all (45 frames), then back to idle and on to the reload still running.
    Frames(41);
    EXPECT_EQ(StatusPanel::kRewardShown, m_Panel->GetState());
    Frames(2);
    EXPECT_NE(StatusPanel::kRewardShown, m_Panel->GetState());
    Frames(2);
    if (m_Rifle->IsChangingCartridge())
    {
        EXPECT_EQ(StatusPanel::kReloading, m_Panel->GetState());
    }

    // The contract stays complete: no second reward this hunt.
    Frames(60);
    EXPECT_EQ(StatusPanel::kIdle, m_Panel->GetState());
    // A new hunt may show it again.
    m_Hud->OnLevelEnter(m_World);
    Frames(1);
    EXPECT_EQ(StatusPanel::kRewardShown, m_Panel->GetState());
}

TEST_F(StatusPanelTest, AfterTheTimeIsUpNothingMoreShowsUntilTheNextHunt)
{
    MakeHunt();
    const TypeName timeUp("LevelTimeUp");
    m_Hud->HandleMessage(&kPanelLevelSender, &timeUp.id);
    EXPECT_EQ(StatusPanel::kTimeUp, m_Panel->GetState());
    EXPECT_TRUE(Playing(m_Panel->GetSite()));
    m_Rifle->SetAmmo(0);
    m_Contract->SetComplete(true);
    Frames(5);
    EXPECT_EQ(StatusPanel::kTimeUp, m_Panel->GetState());
    EXPECT_FALSE(Playing(m_Panel->GetOutOfAmmoPanel()));
    EXPECT_FALSE(Playing(m_Panel->GetBonusPanel()));

    m_Hud->OnLevelEnter(m_World);
    EXPECT_EQ(StatusPanel::kIdle, m_Panel->GetState());
}

TEST_F(StatusPanelTest, TheTimeUpReadsTimeUpAndGoesWhenTimeIsAdded)
{
    MakeHunt();
    GetLevel()->SetTimeLimit(60.0f);
    GetLevel()->SetElapsedTime(60.5f);
    const TypeName timeUp("LevelTimeUp");
    m_Hud->HandleMessage(&kPanelLevelSender, &timeUp.id);
    EXPECT_EQ("Time up", TextOf(m_Panel->GetText()));
    Frames(5);
    EXPECT_EQ(StatusPanel::kTimeUp, m_Panel->GetState());
    // Time bought: the hunt goes on, and the panel with it.
    GetLevel()->SetTimeLimit(60.5f + 25.99f);
    Frames(1);
    EXPECT_EQ(StatusPanel::kIdle, m_Panel->GetState());
    EXPECT_EQ("", TextOf(m_Panel->GetText()));
    m_Rifle->SetAmmo(0);
    Frames(2);
    EXPECT_EQ(StatusPanel::kEmpty, m_Panel->GetState());
}

TEST_F(StatusPanelTest, AWeaponWithoutAChangeTimeFinishesItsReloadDisplayAtOnce)
{
    MakeHunt();
    // A change time of nothing gives a whole progress, never a NaN. The weapons' timer stands
    // still, so the change stays under way while the panel looks at it.
    WeaponHandle* bare = GiveWeapon(1, "Bare", "CartridgeSize='5' CartridgeChangeTime='0'");
    ASSERT_NE(nullptr, bare);
    ASSERT_EQ(0.0f, bare->GetEffectiveCartridgeChangeTime());
    m_Engine->GetTimer(4)->Disable();
    m_Player->GetWeaponSlot(0).SelectGroup(1);
    bare->SetFireState(WeaponHandle::kFireStateChangingCartridge);
    bare->SetAmmo(0);
    ASSERT_EQ(bare, HudWidget::GetActiveWeapon());
    Frames(2);
    EXPECT_EQ(StatusPanel::kReloading, m_Panel->GetState());
    EXPECT_EQ(StatusPanel::kPipCount, LitPips());
}

TEST_F(StatusPanelTest, AQuotaMetWhileThePanelCannotShowItIsTimedWhenItIsMet)
{
    // Between guns (no weapon playing) the reward waits for a gun, but the time is the moment
    // the quota was met; after the time is up it shows nothing, and the time still counts.
    const struct
    {
        const char* what;
        bool timeUp;
    } cases[] = {{"between guns", false}, {"after the time is up", true}};
    MakeHunt();
    for (const auto& c : cases)
    {
        // A new hunt: the panel idle, nothing recorded.
        m_Hud->OnLevelEnter(m_World);
        GetLevel()->ClearQuotaMet();
        if (c.timeUp)
        {
            const TypeName timeUp("LevelTimeUp");
            m_Hud->HandleMessage(&kPanelLevelSender, &timeUp.id);
        }
        else
            m_Rifle->Pause();
        GetLevel()->SetElapsedTime(37.0f);
        m_Contract->SetComplete(true);
        Frames(1);
        GetLevel()->SetElapsedTime(50.0f);
        if (!c.timeUp)
            m_Rifle->Play();
        Frames(2);
        EXPECT_FLOAT_EQ(37.0f, GetLevel()->GetQuotaMetTime()) << c.what;
        EXPECT_EQ(c.timeUp ? StatusPanel::kTimeUp : StatusPanel::kRewardShown, m_Panel->GetState()) << c.what;
        m_Contract->SetComplete(false);
    }
}

TEST_F(StatusPanelTest, AReplayedMissionsQuotaIsMetWhenThisHuntsTalliesMeetItsGoal)
{
    // Complete before the hunt began, so complete from the first frame: the time of its quota
    // is when this hunt's own hits reach the two it asks for, and never while they fall short.
    MakeHunt("<Condition Name=\"ShootingGalleryTargetHitCondition\" Guid=\"1\" CountStored=\"2\" Count=\"2\" "
             "DirName=\"Target\"/>");
    m_Contract->SetComplete(true);
    m_Contract->SetCompleteAtAttemptStart(true);
    const int32_t scores[4] = {10, 25, 50, 100};
    m_Hud->GetTallies().AddShootingTarget("Target", "Target", scores);
    const TypeId target = TypeName("Target").id;
    GetLevel()->SetElapsedTime(0.0f);
    Frames(2);
    EXPECT_FALSE(GetLevel()->IsQuotaMet());
    GetLevel()->SetElapsedTime(20.0f);
    m_Hud->GetTallies().RecordTargetHit(target, 1);
    Frames(2);
    EXPECT_FALSE(GetLevel()->IsQuotaMet());
    GetLevel()->SetElapsedTime(37.0f);
    m_Hud->GetTallies().RecordTargetHit(target, 3);
    Frames(1);
    GetLevel()->SetElapsedTime(50.0f);
    Frames(2);
    EXPECT_TRUE(GetLevel()->IsQuotaMet());
    EXPECT_FLOAT_EQ(37.0f, GetLevel()->GetQuotaMetTime());
    // Shown then, and only then, without the coins paid the first time.
    EXPECT_EQ(StatusPanel::kRewardShown, m_Panel->GetState());
    EXPECT_EQ(0, m_Panel->GetRewardAmount());
    EXPECT_TRUE(Playing(m_Panel->GetQuotaSlide()));
    EXPECT_FALSE(Playing(m_Panel->GetRewardSlide()));
}
