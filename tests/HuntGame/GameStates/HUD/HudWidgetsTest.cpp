// The hunt HUD's widgets on the HUD layout, stepped by engine timer 2: the weapon boxes'
// texts, the switch, fire and reload buttons, the reload blink, the level timer with its
// countdown and the score with digit grouping.

#include "HuntGame/GameStates/HUD/HuntHudTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Checks the hunt HUD's widgets from outside: a test sets weapon, level or button state, steps
// frames so that the widgets read it, then compares the texts, tints and visibility they produce.
// Button presses act at once, while displayed texts and tints follow on the next frame, so the
// order of press, Frames and check matters. Tests about weapons start from MakeArmedHud, which
// hands the rifle, the pistol and the HUD to them through the members; the others build a HUD of
// their own.
class HudWidgetsTest : public HuntHudTest
{
protected:
    /// The player with a rifle (30 rounds) in group 0 and a scoped pistol (8) in group 1, then
    /// the hunt HUD, reset for the hunt.
    void MakeArmedHud()
    {
        // The player and both weapons exist before the HUD is made and reset, so the boxes have
        // their names and slots without a frame being stepped. The results go into members because
        // the ASSERT macros need a function that returns void.
        SpawnPlayer();
        m_Rifle = GiveWeapon(0, "Rifle", "CartridgeSize='30' CartridgeChangeTime='1'");
        m_Pistol = GiveWeapon(1, "Pistol", "CartridgeSize='8' IsScoped='1'");
        ASSERT_NE(nullptr, m_Rifle);
        ASSERT_NE(nullptr, m_Pistol);
        m_Hud = MakeHud();
        m_Hud->OnLevelEnter(m_World);
    }
    static void Press(KestButton* button)
    {
        // Down and idle follow each other with no frame between them, so whatever a test sees
        // right after Press was done by the button's handler and not by a frame update.
        ASSERT_NE(nullptr, button);
        button->SetButtonState(KestButton::kDown);
        button->SetButtonState(KestButton::kIdle);
    }

    // Null until MakeArmedHud runs. A test that builds its own HUD leaves both weapons null.
    WeaponHandle* m_Rifle = nullptr;
    WeaponHandle* m_Pistol = nullptr;
    DabbetHunterHUD* m_Hud = nullptr;
};
} // namespace

TEST_F(HudWidgetsTest, TheBoxesShowRoundsReloadingAndReloadForTheWeaponInUseAndSelectForTheOther)
{
    MakeArmedHud();
    // Box 1 shows the weapon in use and box 0 the other one, so the box numbers run opposite to
    // the shown slots: box 1 shows slot 0, the rifle, and box 0 shows slot 1, the pistol.
    WeaponBox& active = m_Hud->GetWeaponBox(1);
    WeaponBox& idle = m_Hud->GetWeaponBox(0);
    ASSERT_TRUE(active.IsBound());
    ASSERT_TRUE(idle.IsBound());
    EXPECT_EQ("Rifle", TextOf(active.GetNameText()));
    EXPECT_EQ("Pistol", TextOf(idle.GetNameText()));
    EXPECT_EQ("SELECT", TextOf(idle.GetAmmoText()));
    EXPECT_EQ(0, active.GetShownSlot());
    EXPECT_EQ(1, idle.GetShownSlot());
    EXPECT_TRUE(idle.GetButton()->IsWorldVisible());

    m_Rifle->SetAmmo(12);
    Frames(1);
    EXPECT_EQ("12/30", TextOf(active.GetAmmoText()));
    // The rifle still holds 12 rounds here, which shows that a running cartridge change takes
    // precedence over the count.
    m_Rifle->SetFireState(WeaponHandle::kFireStateChangingCartridge);
    Frames(1);
    EXPECT_EQ("RELOADING", TextOf(active.GetAmmoText()));
    // The change has to end before the rounds are set to 0, or the box would go on reading
    // RELOADING instead of RELOAD.
    m_Rifle->SetFireState(WeaponHandle::kFireStateReady);
    m_Rifle->SetAmmo(0);
    Frames(1);
    EXPECT_EQ("RELOAD", TextOf(active.GetAmmoText()));
    EXPECT_EQ("SELECT", TextOf(idle.GetAmmoText()));
}

// A hunter with one gun has no other gun to show: its box is not drawn at all (rather than
// drawn empty), while the box of the gun in use is.
TEST_F(HudWidgetsTest, TheOtherGunsBoxIsHiddenWhileTheHunterCarriesOneGun)
{
    SpawnPlayer();
    ASSERT_NE(nullptr, GiveWeapon(0, "Rifle", "CartridgeSize='30'"));
    m_Hud = MakeHud();
    m_Hud->OnLevelEnter(m_World);
    Frames(2);
    WeaponBox& active = m_Hud->GetWeaponBox(1);
    WeaponBox& idle = m_Hud->GetWeaponBox(0);
    // The button exists even with no second gun, so the check below is about a hidden box and not
    // a missing one.
    ASSERT_NE(nullptr, idle.GetButton());
    // Slots 0 and 1 are the two weapon groups; 2 lies past them and stands for no weapon to show.
    EXPECT_EQ(2, idle.GetShownSlot());
    EXPECT_FALSE(idle.GetButton()->IsWorldVisible());
    EXPECT_TRUE(active.GetButton()->IsWorldVisible());
}

TEST_F(HudWidgetsTest, TheSwitchButtonSelectsTheOtherGroupReloadsItWhenEmptyAndLearnsItsScope)
{
    MakeArmedHud();
    EXPECT_FALSE(m_Hud->IsScopedWeapon());
    // Emptied before the switch, because it is selecting an empty weapon that starts the cartridge
    // change checked below.
    m_Pistol->SetAmmo(0);
    Press(m_Hud->GetSwitchButton().GetButton());
    EXPECT_EQ(1, m_Player->GetWeaponSlot(0).GetSelectedGroup());
    EXPECT_EQ(m_Pistol, HudWidget::GetActiveWeapon());
    EXPECT_TRUE(m_Pistol->IsChangingCartridge());
    EXPECT_TRUE(m_Hud->IsScopedWeapon());
    // The selection, the reload and the scope flag have already changed with the press; the box
    // texts need this frame to swap.
    Frames(1);
    EXPECT_EQ("Pistol", TextOf(m_Hud->GetWeaponBox(1).GetNameText()));
    EXPECT_EQ("Rifle", TextOf(m_Hud->GetWeaponBox(0).GetNameText()));
    EXPECT_EQ("RELOADING", TextOf(m_Hud->GetWeaponBox(1).GetAmmoText()));

    Press(m_Hud->GetSwitchButton().GetButton());
    EXPECT_EQ(0, m_Player->GetWeaponSlot(0).GetSelectedGroup());
    EXPECT_FALSE(m_Hud->IsScopedWeapon());

    // Both weapons playing: nothing to switch to.
    m_Pistol->Play();
    // The rifle is in use and the pistol is now playing too, so the press must neither change the
    // group nor stop the pistol.
    Press(m_Hud->GetSwitchButton().GetButton());
    EXPECT_EQ(0, m_Player->GetWeaponSlot(0).GetSelectedGroup());
    EXPECT_EQ(kSceneNodePlaying, m_Pistol->GetState());
}

TEST_F(HudWidgetsTest, FireReloadsAnEmptyWeaponAndTheReloadButtonReloadsTheWeaponInUse)
{
    MakeArmedHud();
    m_Rifle->SetAmmo(0);
    Press(m_Hud->GetFireButton().GetButton());
    EXPECT_TRUE(m_Rifle->IsChangingCartridge());
    EXPECT_FALSE(m_Pistol->IsChangingCartridge());  // not in use

    // The first press left a change running. It is ended by hand so that the next two presses each
    // start from a weapon that is not reloading.
    m_Rifle->SetFireState(WeaponHandle::kFireStateReady);
    m_Rifle->SetAmmo(3);
    Press(m_Hud->GetFireButton().GetButton());
    EXPECT_FALSE(m_Rifle->IsChangingCartridge());  // rounds left: fire only shoots
    Press(m_Hud->GetReloadButton().GetButton());
    EXPECT_TRUE(m_Rifle->IsChangingCartridge());
}

TEST_F(HudWidgetsTest, TheReloadButtonBlinksRedEveryQuarterSecondWhileTheWeaponIsEmptyAndNotReloading)
{
    MakeArmedHud();
    ReloadButton& reload = m_Hud->GetReloadButton();
    ASSERT_NE(nullptr, reload.GetOutline());
    m_Rifle->SetAmmo(0);
    // The clock is shared and keeps its value between uses, so it is zeroed to make the frame
    // numbers below count from a known start.
    ReloadButton::BlinkClock() = 0.0f;
    // The shared clock advances 1/30 s a frame: red on its odd quarter-seconds.
    struct Check
    {
        // Frames counted from the clock's reset. Frame 10 is 0.333 s, in quarter-second 1, so red;
        // frame 18 is 0.6 s, in quarter-second 2, so not red. Each sample lies at least two frames
        // from a colour change, so rounding in the summed clock cannot flip it.
        int frame;
        // The green channel tells the tints apart: 0 when red, 1 when untinted.
        float green;
    } checks[] = {{4, 1.0f}, {10, 0.0f}, {18, 1.0f}, {25, 0.0f}, {33, 1.0f}};
    int frame = 0;
    for (const Check& check : checks)
    {
        // The table holds absolute frames, so only the difference is stepped: 4, then 6, 8, 7 and
        // 8.
        Frames(check.frame - frame);
        frame = check.frame;
        EXPECT_FLOAT_EQ(check.green, reload.GetOutline()->GetTintColour()[1]) << frame;
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(check.green, reload.GetBullet(i)->GetTintColour()[1]) << frame;
    }
    Frames(2);  // red again
    m_Rifle->SetFireState(WeaponHandle::kFireStateChangingCartridge);
    Frames(1);
    EXPECT_FLOAT_EQ(1.0f, reload.GetOutline()->GetTintColour()[1]);
    m_Rifle->SetFireState(WeaponHandle::kFireStateReady);
    m_Rifle->SetAmmo(5);
    Frames(10);
    EXPECT_FLOAT_EQ(1.0f, reload.GetOutline()->GetTintColour()[1]);
}

TEST_F(HudWidgetsTest, TheTimerCountsDownTheLastFiveSecondsOnceEachAndAddedTimeIsSilent)
{
    Level* level = GetLevel();
    level->SetTimeLimit(120.0f);
    // Elapsed time is written as the limit minus the time left. With 65.9 s left the text drops
    // the fraction and reads 1:05.
    level->SetElapsedTime(120.0f - 65.9f);
    DabbetHunterHUD* hud = MakeHud();
    hud->OnLevelEnter(m_World);
    LevelTimerBox& timer = hud->GetTimerBox();
    ASSERT_NE(nullptr, timer.GetText());
    EXPECT_EQ("1:05", TextOf(timer.GetText()));
    EXPECT_EQ(kSceneNodePlaying, timer.GetNode()->GetState());

    level->SetElapsedTime(120.0f - 5.2f);
    // 5.2 s left still counts as 5 whole seconds, so no word is due yet. At 4.9 s the whole second
    // falls to 4 and "Five" is announced.
    Frames(1);
    EXPECT_TRUE(m_Game->m_Countdown.empty());
    level->SetElapsedTime(120.0f - 4.9f);
    Frames(1);
    ASSERT_EQ(1u, m_Game->m_Countdown.size());
    EXPECT_EQ("Five", m_Game->m_Countdown[0]);
    EXPECT_EQ(0.0f, timer.GetText()->GetPrintCommand(0)->colour[0]);  // black in that frame
    // A second frame within the same whole second must not repeat the word.
    Frames(1);
    EXPECT_EQ(1u, m_Game->m_Countdown.size());
    EXPECT_EQ("0:04", TextOf(timer.GetText()));
    EXPECT_EQ(1.0f, timer.GetText()->GetPrintCommand(0)->colour[0]);  // red from the next

    level->SetElapsedTime(120.0f - 9.5f);  // a bonus
    Frames(1);
    EXPECT_EQ(1u, m_Game->m_Countdown.size());
    EXPECT_EQ(9, timer.GetShownSeconds());
    // The time left jumps from 9.5 s to 3.5 s in one step. Only the word for the second just
    // passed is added, "Four", and the skipped ones are not caught up.
    level->SetElapsedTime(120.0f - 3.5f);
    Frames(1);
    ASSERT_EQ(2u, m_Game->m_Countdown.size());
    EXPECT_EQ("Four", m_Game->m_Countdown[1]);

    // A negative limit means an untimed level; the reset that follows leaves the timer's node not
    // playing.
    level->SetTimeLimit(-1.0f);
    hud->OnLevelEnter(m_World);
    EXPECT_NE(kSceneNodePlaying, timer.GetNode()->GetState());
}

TEST_F(HudWidgetsTest, TheScoreIsGroupedByThousandsAndKeepsItsSign)
{
    DabbetHunterHUD* hud = MakeHud();
    hud->OnLevelEnter(m_World);
    ScoreBox& score = hud->GetScoreBox();
    ASSERT_TRUE(score.IsBound());
    struct Case
    {
        // Commas are placed from the right and the minus sign is not counted as a digit, so -1234
        // becomes -1,234. 999 is the largest score without a comma, and 0 still prints one digit.
        int32_t score;
        const char* text;
    } cases[] = {{1234567, "1,234,567"}, {-1234, "-1,234"}, {999, "999"}, {0, "0"}};
    for (const Case& c : cases)
    {
        GetLevel()->SetScore(c.score);
        Frames(1);
        EXPECT_EQ(c.text, TextOf(score.GetCount()));
    }
}
