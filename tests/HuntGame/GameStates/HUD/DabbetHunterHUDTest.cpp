// The hunt HUD made by its level from the HUD registry, on its layout and crosshair files,
// stepped by the engine's timers: the three classes by name, the ammunition ring, the
// crosshairs of a Night level, zoom touches, the unlock gates of the panels, the banner
// interrupted by a pop-up, the "Miss" text the hunter shows, and the overlap fade.

#include "HuntGame/GameStates/HUD/HuntHudTestSupport.h"
#include "HuntGame/Objects/DabbetHunterGameCharacter.h"
#include "KestEngine/IPhoneEngine/Core/TouchMap.h"
#include "KestGame/GameStates/GameStateEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
const TypeId kLevelSender('l', 'e', 'v', 'l');

class DabbetHunterHUDTest : public HuntHudTest
{
protected:
    void BeforeTearDown() override
    {
        EngineEndAllTouches();
        TouchUpdate();
        HuntHudTest::BeforeTearDown();
    }
    void TouchUpdate()
    {
        m_Now += 1.0f / 60.0f;
        m_Engine->IO().Update(m_Now);
    }
    static int VisibleSegments(DabbetHunterHUD* hud)
    {
        int visible = 0;
        for (size_t i = 0; i < hud->GetRingSegments().size(); ++i)
        {
            if (hud->GetRingSegments()[i]->IsVisible())
            {
                EXPECT_EQ(int(i), visible) << "the lit segments are the first ones";
                ++visible;
            }
        }
        return visible;
    }

    float m_Now = 1.0f;
};
} // namespace

TEST_F(DabbetHunterHUDTest, TheLevelCreatesEachHuntHudByItsNameAndOnlyTheHuntHudIsFoundByExactType)
{
    const char* const names[] = {"DabbetHunterHUD", "DabbetHunterRunnerHUD", "DabbetHunterTimedModeHUD"};
    for (const char* name : names)
    {
        DabbetHunterHUD* hud = MakeHud(name);
        ASSERT_NE(nullptr, hud);
        EXPECT_EQ(TypeName(name).id, *hud->GetType()) << name;
        EXPECT_NE(nullptr, NodeTypeRegistry<KestNode>::Instance().Find(TypeName(name).id)) << name;
        // Every variant is a whole HUD: its layout and crosshair are bound.
        EXPECT_NE(nullptr, hud->GetCornerPanel(3)) << name;
        EXPECT_EQ(size_t(DabbetHunterHUD::kRingSegmentCount), hud->GetRingSegments().size()) << name;
        const bool hunt = std::string(name) == "DabbetHunterHUD";
        EXPECT_EQ(hunt ? hud : nullptr, DabbetHunterHUD::FindCurrent()) << name;

        // The hunter's miss shows "Miss" on the hunt HUD only.
        KestFontHandleBase* status = hud->GetStatusText();
        ASSERT_NE(nullptr, status);
        status->Pause();
        KestStrongRef<DabbetHunterGameCharacter> hunter(new DabbetHunterGameCharacter());
        hunter->m_bManaged = hunter->m_bHeapOwned = true;  // the last reference deletes it
        hunter->RecordMiss();
        EXPECT_EQ(1, hunter->GetMisses());
        EXPECT_EQ(hunt ? kSceneNodePlaying : 1, status->GetState()) << name;
        if (hunt)
        {
            EXPECT_EQ("Miss", TextOf(status));
        }
    }
}

TEST_F(DabbetHunterHUDTest, TheRingShowsTheCartridgesShareOfItsThirtySixSegments)
{
    SpawnPlayer();
    WeaponHandle* rifle = GiveWeapon(0, "Rifle", "CartridgeSize='30'");
    ASSERT_NE(nullptr, rifle);
    ASSERT_EQ(30, rifle->GetCartridgeSize());
    DabbetHunterHUD* hud = MakeHud();
    ASSERT_EQ(36u, hud->GetRingSegments().size());
    for (size_t i = 0; i < hud->GetRingSegments().size(); ++i)
    {
        // Segment i is turned 10 i + 5 degrees: its local x axis is (cos, sin) of that angle.
        const float* m = hud->GetRingSegments()[i]->GetLocalMatrix()->m;
        const float angle = (10.0f * float(i) + 5.0f) * 0.017453292f;
        EXPECT_NEAR(std::cos(angle), m[0], 1e-4f) << i;
        EXPECT_NEAR(std::sin(angle), m[1], 1e-4f) << i;
    }
    struct Case
    {
        int rounds;
        int lit;
    } cases[] = {{15, 18}, {30, 36}, {1, 2}, {0, 0}};
    for (const Case& c : cases)
    {
        rifle->SetAmmo(c.rounds);
        Frames(1);
        EXPECT_EQ(c.lit, VisibleSegments(hud)) << c.rounds;
    }
}

TEST_F(DabbetHunterHUDTest, ANightLevelShowsTheTorchCrosshairAndZoomShowsTheTorchZoomOnlyWithNightVision)
{
    DabbetHunterHUD* hud = MakeHud("NightHuntHUD");
    hud->OnLevelEnter(m_World);
    EXPECT_EQ(DabbetHunterHUD::kLightingNight, hud->GetLightingMode());
    EXPECT_TRUE(hud->GetCrosshairNightSprite()->IsVisible());
    EXPECT_FALSE(hud->GetCrosshairNormalSprite()->IsVisible());
    // No 'nvis' and no spotlight playing: the plain zoom crosshair.
    hud->ShowZoomCrosshair();
    EXPECT_FALSE(hud->GetCrosshairNormal()->IsVisible());
    EXPECT_TRUE(hud->GetZoomCrosshair()->IsVisible());
    EXPECT_FALSE(hud->GetZoomTorchCrosshair()->IsVisible());
    EXPECT_TRUE(hud->IsZoomCrosshairVisible());
    hud->ShowNormalCrosshair();
    EXPECT_FALSE(hud->IsZoomCrosshairVisible());

    WriteLayout(true);
    hud = MakeHud("DabbetHunterHUD");
    hud->OnLevelEnter(m_World);
    ASSERT_NE(nullptr, hud->GetNightVision());
    EXPECT_TRUE(hud->GetCrosshairNormalSprite()->IsVisible());  // a day level
    EXPECT_FALSE(hud->GetCrosshairNightSprite()->IsVisible());
    hud->ShowZoomCrosshair();
    EXPECT_TRUE(hud->GetZoomTorchCrosshair()->IsVisible());
    EXPECT_FALSE(hud->GetZoomCrosshair()->IsVisible());
    hud->HideAimOverlays();
    EXPECT_FALSE(hud->IsZoomCrosshairVisible());
    EXPECT_FALSE(hud->GetNightVision()->IsVisible());
}

TEST_F(DabbetHunterHUDTest, AZoomTouchNeedsAScopedWeaponAndATouchOffTheButtons)
{
    DabbetHunterHUD* hud = MakeHud();
    KestButton* fire = hud->GetFireButton().GetButton();
    ASSERT_NE(nullptr, fire);
    // A tap may travel 40, as the hunt game sets it up.
    m_Engine->IO().SetTapDistance(40.0f);
    // A single touch held down is a drag, never a zoom toggle.
    hud->SetScopedWeapon(true);
    EngineTouchBegan("finger", 100.0f, 100.0f);
    TouchUpdate();
    EXPECT_EQ(0, hud->IsZoomTouch());
    TouchUpdate();
    EXPECT_EQ(0, hud->IsZoomTouch());
    // The second tap of a double tap.
    EngineTouchEnded("finger");
    TouchUpdate();
    EngineTouchBegan("finger", 100.0f, 100.0f);
    TouchUpdate();
    hud->SetScopedWeapon(false);
    EXPECT_EQ(0, hud->IsZoomTouch());  // no scoped weapon
    hud->SetScopedWeapon(true);
    fire->SetBounds(Vector3(-1.0f, -1.0f, 0.0f), Vector3(1.0f, 1.0f, 0.0f));
    EXPECT_FALSE(hud->IsTouchClaimed(0));
    EXPECT_EQ(1, hud->IsZoomTouch());
    // The fire button under the finger claims the touch.
    fire->SetBounds(Vector3(-100000.0f, -100000.0f, 0.0f), Vector3(100000.0f, 100000.0f, 0.0f));
    EXPECT_TRUE(hud->IsTouchClaimed(0));
    EXPECT_EQ(0, hud->IsZoomTouch());
    // The next frame the double tap is over.
    fire->SetBounds(Vector3(-1.0f, -1.0f, 0.0f), Vector3(1.0f, 1.0f, 0.0f));
    TouchUpdate();
    EXPECT_EQ(0, hud->IsZoomTouch());
    EngineTouchEnded("finger");
    TouchUpdate();
    EXPECT_FALSE(hud->IsTouchClaimed(0));
    EXPECT_EQ(0, hud->IsZoomTouch());

    // Two taps each pressed and lifted between two frames (quick mouse clicks) are a double tap
    // too, judged where the second was lifted: off the buttons it toggles, on Fire it does not.
    for (const bool onFire : {false, true})
    {
        const float reach = onFire ? 100000.0f : 1.0f;
        fire->SetBounds(Vector3(-reach, -reach, 0.0f), Vector3(reach, reach, 0.0f));
        int zooms = 0;
        for (int tap = 0; tap < 2; ++tap)
        {
            for (int frame = 0; frame < 3; ++frame)
                TouchUpdate();
            EngineTouchBegan("click", 100.0f, 100.0f);
            EngineTouchEnded("click");
            TouchUpdate();
            zooms += hud->IsZoomTouch();
        }
        EXPECT_EQ(onFire ? 0 : 1, zooms) << (onFire ? "on Fire" : "off the buttons");
        TouchUpdate();
        EXPECT_EQ(0, hud->IsZoomTouch()) << "the frame after";
    }
}

TEST_F(DabbetHunterHUDTest, OneHuntingSeriesMissionUnlocksThePanelsAndTwoThePauseButton)
{
    DabbetHunterHUD* hud = MakeHud();
    // Locked: the reset leaves the panels where they are (out).
    hud->OnLevelEnter(m_World);
    EXPECT_FALSE(hud->GetCornerPanel(0)->IsIn());

    CompleteHuntingSeries(1);
    hud->OnLevelEnter(m_World);
    EXPECT_TRUE(hud->GetCornerPanel(0)->IsIn());
    EXPECT_TRUE(hud->GetCornerPanel(1)->IsIn());
    EXPECT_TRUE(hud->GetCornerPanel(3)->IsIn());
    hud->Play();
    EXPECT_TRUE(hud->GetPausePanel()->IsOut());

    CompleteHuntingSeries(2);
    hud->Play();
    Frames(60);
    EXPECT_TRUE(hud->GetPausePanel()->IsIn());
    hud->Pause();
    EXPECT_TRUE(hud->GetPausePanel()->IsOut());
    EXPECT_TRUE(hud->GetCornerPanel(0)->IsOut());
}

TEST_F(DabbetHunterHUDTest, ThePausePanelsSingleRestartButtonIsRemoved)
{
    DabbetHunterHUD* hud = MakeHud();
    ASSERT_NE(nullptr, hud->GetPausePanel());
    EXPECT_NE(nullptr, hud->GetPauseButton());
    EXPECT_EQ(nullptr, hud->GetRestartButton());
    EXPECT_EQ(nullptr, hud->GetPausePanel()->FindChild(TypeId('r', 'e', 's', 't'), 0, TypeId()));
}

TEST_F(DabbetHunterHUDTest, APopUpOverTheWorldMakesTheBannerPendingAndTheReturnShowsItAFullThreeSeconds)
{
    CompleteHuntingSeries(1);
    DabbetHunterHUD* hud = MakeHud();
    hud->OnLevelEnter(m_World);
    // The current group's first open contract is on the banner.
    Achievement* contract = m_Game->m_Missions.FindGroup("Theme 0")->FindSubGroup("Hunting Series")->GetAchievement(1);
    hud->ShowMissionDetail(contract, 0);
    SlideTransitionNode* banner = hud->GetMissionDetailPanel();
    ASSERT_NE(nullptr, banner);
    Frames(30);  // one second: the banner is in and counting
    ASSERT_TRUE(banner->IsIn());
    EXPECT_LT(hud->GetBannerTime(), 3.0f);
    EXPECT_GT(hud->GetBannerTime(), 0.0f);

    hud->HandleMessage(&kLevelSender, &GameStateDeactivateId());
    EXPECT_TRUE(hud->IsBannerPending());
    EXPECT_EQ(0.0f, hud->GetBannerTime());
    EXPECT_TRUE(hud->GetCornerPanel(3)->IsOut());  // fire, switch and reload go

    hud->HandleMessage(&kLevelSender, &GameStateReactivateId());
    EXPECT_FALSE(hud->IsBannerPending());
    EXPECT_FLOAT_EQ(3.0f, hud->GetBannerTime());
    int shown = 0;
    for (int i = 0; i < 300 && !(shown > 0 && !banner->IsIn()); ++i)
    {
        Frames(1);
        if (banner->IsIn())
            ++shown;
    }
    // In for 3.0 s once arrived: 90 frames of 1/30 s, the last one sending it out.
    EXPECT_NEAR(90, shown, 1);
}

TEST_F(DabbetHunterHUDTest, TheMissTextGoesAfterSixtyFiveHundredthsOfASecond)
{
    DabbetHunterHUD* hud = MakeHud();
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    hud->ShowStatusText("Miss", red);
    KestFontHandleBase* status = hud->GetStatusText();
    EXPECT_EQ(kSceneNodePlaying, status->GetState());
    EXPECT_FLOAT_EQ(0.0f, status->GetTintColour()[1]);
    Frames(19);  // 0.633 s of frames of 1/30 s
    EXPECT_EQ(kSceneNodePlaying, status->GetState());
    Frames(1);
    EXPECT_NE(kSceneNodePlaying, status->GetState());
    hud->ShowStatusText(nullptr, red);  // nothing to show
    EXPECT_NE(kSceneNodePlaying, status->GetState());
}

TEST_F(DabbetHunterHUDTest, TheTopBoxFadesToThreeTenthsUnderTheCrosshairAndBack)
{
    DabbetHunterHUD* hud = MakeHud();
    hud->OnLevelEnter(m_World);
    KestSpriteHandle* top = hud->GetTopBox();
    KestSpriteHandle* cross = hud->GetCrosshairNormalSprite();
    ASSERT_NE(nullptr, top);
    ASSERT_NE(nullptr, cross);
    top->SetBounds(Vector3(-50.0f, -20.0f, 0.0f), Vector3(50.0f, 20.0f, 0.0f));
    cross->SetBounds(Vector3(-20.0f, -20.0f, 0.0f), Vector3(20.0f, 20.0f, 0.0f));
    const float* at = top->GetWorldPosition();
    hud->SetCrosshairPosition(Vector2(at[0], at[1]));
    Frames(3);  // one half-life
    EXPECT_NEAR(0.65f, hud->GetOpacity(), 1e-3f);
    Frames(60);
    EXPECT_NEAR(0.3f, hud->GetOpacity(), 1e-3f);
    EXPECT_NEAR(0.3f, top->GetOpacity(), 1e-3f);
    EXPECT_NEAR(0.3f, hud->GetPauseButton()->GetOpacity(), 1e-3f);
    hud->SetCrosshairPosition(Vector2(at[0] + 200.0f, at[1] - 200.0f));
    Frames(60);
    EXPECT_NEAR(1.0f, hud->GetOpacity(), 1e-3f);
}

TEST_F(DabbetHunterHUDTest, TheHuntersFireIsWantedWhileTheHuntHudsFireButtonIsPressed)
{
    // The runner and timed-mode HUDs keep the fire control: it is the same HUD.
    for (const char* type : {"DabbetHunterHUD", "DabbetHunterRunnerHUD", "DabbetHunterTimedModeHUD"})
    {
        SCOPED_TRACE(type);
        DabbetHunterHUD* hud = MakeHud(type);
        KestButton* fire = hud->GetFireButton().GetButton();
        ASSERT_NE(nullptr, fire);
        KestStrongRef<DabbetHunterGameCharacter> hunter(new DabbetHunterGameCharacter());
        hunter->m_bManaged = hunter->m_bHeapOwned = true;  // the last reference deletes it
        EXPECT_FALSE(hunter->IsFireWanted());
        fire->SetButtonState(KestButton::kDown);
        EXPECT_TRUE(hunter->IsFireWanted());
        fire->SetButtonState(KestButton::kIdle);
        EXPECT_FALSE(hunter->IsFireWanted());
    }
}

TEST_F(DabbetHunterHUDTest, ALayoutWithoutItsNodesOnlyLosesTheirFeatures)
{
    const char* const files[] = {"UI/HUD/HUDTopLeft.xml",    "UI/HUD/HUDTopRight.xml",  "UI/HUD/HUDBottomLeft.xml",
                                 "UI/HUD/HUDBottomRight.xml", "UI/HUD/HUDTopCenter.xml", "UI/HUD/HUDBottomCenter.xml",
                                 "UI/HUD/CrossHair.xml"};
    for (const char* file : files)
        Write(file, HuntHudNodeFile(""));
    CompleteHuntingSeries(2);
    SpawnPlayer();
    GiveWeapon(0, "Rifle", "CartridgeSize='30'");
    DabbetHunterHUD* hud = MakeHud();
    EXPECT_EQ(nullptr, hud->GetPausePanel());
    EXPECT_EQ(nullptr, hud->GetStatusText());
    EXPECT_EQ(nullptr, hud->GetCrosshairNormal());
    EXPECT_TRUE(hud->GetRingSegments().empty());
    hud->OnLevelEnter(m_World);
    hud->Play();
    hud->HandleMessage(&kLevelSender, &GameStateDeactivateId());
    hud->HandleMessage(&kLevelSender, &GameStateReactivateId());
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    hud->ShowStatusText("Miss", white);
    hud->ShowMissionDetail(nullptr, 0);
    hud->ShowZoomCrosshair();
    hud->ShowNormalCrosshair();
    hud->HideAimOverlays();
    hud->SetControlButtonsActive(1, 1, 1);
    hud->SetInfoPanelsActive(1, 1, 1);
    hud->SlideInTopCentre();
    hud->SetScopedWeapon(true);
    EXPECT_EQ(0, hud->IsZoomTouch());
    EXPECT_FALSE(hud->IsZoomCrosshairVisible());
    Frames(5);
    const TypeName timeUp("LevelTimeUp");
    hud->HandleMessage(&kLevelSender, &timeUp.id);
    hud->Pause();
    hud->ResetFlyingItems();
    EXPECT_FALSE(hud->IsVisible());
}

TEST_F(DabbetHunterHUDTest, APausePressWhileTheTopLeftAnchorSlidesInDoesNothing)
{
    CompleteHuntingSeries(2);
    DabbetHunterHUD* hud = MakeHud();
    hud->OnLevelEnter(m_World);
    m_World->SetActive(true);
    const TypeId pause('p', 'a', 'u', 's');
    hud->GetAnchors().GetAnchor(0, 0)->Start(TransitionNode::kDirectionIn, 0);
    EXPECT_EQ(0, hud->HandleMessage(&pause, &ButtonDownMessageId()));
    EXPECT_EQ(nullptr, m_Game->FindPauseMenuState());
    Frames(60);
    ASSERT_FALSE(hud->GetAnchors().GetAnchor(0, 0)->IsTransitioning());
    EXPECT_EQ(1, hud->HandleMessage(&pause, &ButtonReleaseMessageId()));
}
