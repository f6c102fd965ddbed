// The hunt camera inside a real hunt level: the level made by the catalogue, its tile map
// loaded by the World, its hunt HUD made from the HUD registry on the HUD layout, the hunt
// game's zoom answers installed, and the World stepped by the engine's frames.

#include "HuntGame/GameStates/HUD/HuntHudTestSupport.h"
#include "HuntGame/Manager/DabbetHunterLevelLinks.h"
#include "KestEngine/Base/Misc/Threading/KestLoadBatch.h"
#include "KestEngine/IPhoneEngine/Core/TouchMap.h"
#include "KestGame/GameStates/World.h"
#include "Support/KestTileMapTestSupport.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>

namespace
{
class DabbetHunterStoryCameraTest : public HuntHudTest
{
protected:
    void AfterSetUp() override
    {
        HuntHudTest::AfterSetUp();
        m_Previous = SetDabbetHunterStoryHooks(&m_Answers);
        // A map 40 tiles wide and 10 high: 1280 x 320.
        KestTmxMap map;
        map.width = 40;
        map.height = 10;
        KestTmxTileSet tiles;
        map.tileSets.push_back(tiles);
        KestTmxLayer ground;
        ground.width = 40;
        ground.height = 10;
        ground.cells.assign(400, 1);
        map.layers.push_back(ground);
        Write("Maps/tiles.png", KestMakeTileSetPng(32, 32, 2, 1, {{200, 60, 60, 255}, {60, 200, 60, 255}}));
        Write("Maps/hunt.tmx", KestTmxWrite(map));

        LevelMgr& levels = m_Game->GetLevelMgr();
        levels.SetCurrentLevel(levels.FindLevel("Dark", LevelSetTypeId("Story"), "S1"));
        m_Story = static_cast<HuntHudStory*>(AsDabbetHunterStory(levels.GetCurrentLevel()));
        ASSERT_NE(nullptr, m_Story);
        m_Story->UseMap("Maps//hunt.tmx");
        if (const char* hud = HudType())
        {
            TiXmlDocument definition;
            definition.Parse((std::string("<Definition><LevelParams HUDType=\"") + hud + "\"/></Definition>").c_str());
            m_Story->ReadDefinition(definition.RootElement());
            m_Story->UseMap("Maps//hunt.tmx");
        }
        // A player past the first hunts: no first tutorial over the World.
        CompleteHuntingSeries(2);
        SpawnPlayer();
        m_Engine->IO().SetTapDistance(40.0f);
        ASSERT_TRUE(m_World->Initialise());
        m_World->SetActive(true);
        Frames(3);
        // The hunt HUD or one of its variants (the same class under another type).
        ASSERT_NE(nullptr, m_Story->GetHud());
        m_Hud = static_cast<DabbetHunterHUD*>(m_Story->GetHud());
    }
    void BeforeTearDown() override
    {
        // The touch map outlives the test: its ended touches go as a game frame purges them,
        // so the next test's first finger takes slot 0 again.
        EngineEndAllTouches();
        PurgeFlaggedEntries();
        m_Engine->IO().Update(m_Now += 1.0f);
        HuntHudTest::BeforeTearDown();
        SetDabbetHunterStoryHooks(m_Previous);
    }

    /// One frame with the crosshair put at the HUD point first.
    void FrameAt(float x, float y)
    {
        m_Hud->SetCrosshairPosition(Vector2(x, y));
        Frames(1);
    }
    /// A double tap at the HUD point, the second tap landing in the next frame.
    void DoubleTap(float x, float y)
    {
        for (int tap = 0; tap < 2; ++tap)
        {
            EngineTouchBegan("finger", x, y);
            m_Engine->IO().Update(m_Now += 1.0f / 60.0f);
            Frames(1);
            EngineTouchEnded("finger");
            m_Engine->IO().Update(m_Now += 1.0f / 60.0f);
        }
    }
    float CameraX() { return m_Game->GetCamera(0)->GetPosition()[0]; }
    /// The HUD variant the level's definition names (none: the hunt HUD).
    virtual const char* HudType() { return nullptr; }

    DabbetHunterStoryAnswers m_Answers{nullptr};
    DabbetHunterStoryHooks* m_Previous = nullptr;
    HuntHudStory* m_Story = nullptr;
    DabbetHunterHUD* m_Hud = nullptr;
    float m_Now = 1.0f;
};

/// The same level playing with the runner or the timed-mode HUD.
class DabbetHunterStoryVariantHudCameraTest : public DabbetHunterStoryCameraTest,
                                              public ::testing::WithParamInterface<const char*>
{
protected:
    const char* HudType() override { return GetParam(); }
};
} // namespace

TEST_P(DabbetHunterStoryVariantHudCameraTest, TheCameraFollowsTheSightsUnderTheVariantHud)
{
    ASSERT_EQ(TypeName(GetParam()).id, *m_Story->GetHud()->GetType());
    // The sights put at the screen's right edge carry the camera right, and back at the left
    // edge to the map's start.
    const float start = CameraX();
    for (int i = 0; i < 30; ++i)
        FrameAt(480.0f, 160.0f);
    EXPECT_GT(CameraX(), start + 100.0f) << "the camera never followed the sights";
    for (int i = 0; i < 30; ++i)
        FrameAt(0.0f, 160.0f);
    EXPECT_LT(CameraX(), start + 20.0f) << "the camera never came back";
}

INSTANTIATE_TEST_SUITE_P(RunnerAndTimed, DabbetHunterStoryVariantHudCameraTest,
                         ::testing::Values("DabbetHunterRunnerHUD", "DabbetHunterTimedModeHUD"));

TEST_F(DabbetHunterStoryCameraTest, TheCameraFollowsTheCrosshairAcrossTheLoadedMap)
{
    float top = 0.0f;
    float bottom = 0.0f;
    float left = 0.0f;
    float right = 0.0f;
    m_Story->GetTileLayerBounds(&top, &bottom, &left, &right);
    ASSERT_FLOAT_EQ(1280.0f, right - left);
    ASSERT_FLOAT_EQ(320.0f, top - bottom);
    EXPECT_EQ(20, m_Story->GetControlScheme());

    // A crosshair put at the screen's right edge carries the camera right, within the map;
    // at the left edge back to the map's start.
    const float start = CameraX();
    for (int i = 0; i < 30; ++i)
        FrameAt(480.0f, 160.0f);
    EXPECT_GT(CameraX(), start + 100.0f);
    EXPECT_LE(CameraX(), left + 1280.0f - 480.0f + 9.0f + 0.01f);
    for (int i = 0; i < 30; ++i)
        FrameAt(0.0f, 160.0f);
    EXPECT_NEAR(left + 9.0f, CameraX(), 0.01f);
    // The view: one screen high at zoom 1, the margins off (U - 18, V - 12).
    CameraBounds view;
    ASSERT_TRUE(m_Game->GetCamera(0)->GetOrthographic(view));
    EXPECT_FLOAT_EQ(480.0f - 18.0f, view.right - view.left);
    EXPECT_FLOAT_EQ(320.0f - 12.0f, view.top - view.bottom);

    // The crosshair stays inside the HUD's view.
    Vector2 onHud;
    m_Hud->GetCrosshairPosition(&onHud, 1);
    EXPECT_GE(onHud.x, 0.0f);
    EXPECT_LE(onHud.x, 480.0f);
}

TEST_F(DabbetHunterStoryCameraTest, ADoubleTapWithAScopedWeaponZoomsAndTheCrosshairFollows)
{
    // No scoped weapon: a double tap changes nothing.
    DoubleTap(240.0f, 160.0f);
    Frames(1);
    EXPECT_FLOAT_EQ(1.0f, m_Story->GetZoom());
    EXPECT_FALSE(m_Hud->IsZoomCrosshairVisible());

    m_Hud->SetScopedWeapon(true);
    DoubleTap(240.0f, 160.0f);
    Frames(1);
    EXPECT_FLOAT_EQ(2.0f, m_Story->GetZoom());
    EXPECT_TRUE(m_Hud->IsZoomCrosshairVisible());
    CameraBounds view;
    ASSERT_TRUE(m_Game->GetCamera(0)->GetOrthographic(view));
    EXPECT_FLOAT_EQ(160.0f - 12.0f, view.top - view.bottom);  // half as high
    // Held, the touch toggles nothing more.
    Frames(5);
    EXPECT_FLOAT_EQ(2.0f, m_Story->GetZoom());

    DoubleTap(240.0f, 160.0f);
    Frames(1);
    EXPECT_FLOAT_EQ(1.0f, m_Story->GetZoom());
    EXPECT_FALSE(m_Hud->IsZoomCrosshairVisible());

    // Zoomed in, a weapon without a scope takes the zoom and the zoom crosshair back.
    DoubleTap(240.0f, 160.0f);
    Frames(1);
    ASSERT_FLOAT_EQ(2.0f, m_Story->GetZoom());
    m_Hud->SetScopedWeapon(false);
    Frames(1);
    EXPECT_FLOAT_EQ(1.0f, m_Story->GetZoom());
    EXPECT_FALSE(m_Hud->IsZoomCrosshairVisible());
    EXPECT_TRUE(m_Hud->GetCrosshairNormal()->IsVisible());
}

TEST_F(DabbetHunterStoryCameraTest, ALoaderThreadPlacesTheCameraWithoutThePlayersInput)
{
    // The hunt entered on the loader thread (inside its scope, as while the loading screen
    // shows) places the camera; the touches are the main thread's, so they count only there.
    KestStrongRef<KestLoadBatch> batch(new KestLoadBatch());
    auto onLoader = [&]() {
        KestLoaderScope scope(batch.Get());
        m_Story->UpdateCamera(m_World);
    };

    // A finger lands, then moves up: the sights would follow it (their height is compared).
    EngineTouchBegan("finger", 240.0f, 160.0f);
    m_Engine->IO().Update(m_Now += 1.0f / 60.0f);
    onLoader();
    EXPECT_EQ(-1, m_Hud->GetDraggingTouch());
    m_Story->UpdateCamera(m_World);
    ASSERT_EQ(0, m_Hud->GetDraggingTouch());
    EngineTouchMoved("finger", 300.0f, 100.0f);
    m_Engine->IO().Update(m_Now += 1.0f / 60.0f);
    Vector2 before;
    m_Hud->GetCrosshairPosition(&before, 1);
    onLoader();
    Vector2 after;
    m_Hud->GetCrosshairPosition(&after, 1);
    EXPECT_FLOAT_EQ(before.x, after.x);
    EXPECT_FLOAT_EQ(before.y, after.y);
    m_Story->UpdateCamera(m_World);
    m_Hud->GetCrosshairPosition(&after, 1);
    EXPECT_NE(before.y, after.y);
    EngineTouchEnded("finger");
    m_Engine->IO().Update(m_Now += 1.0f);
    Frames(1);

    // A scoped weapon and a double tap whose second touch is held: the zoom is asked for.
    m_Hud->SetScopedWeapon(true);
    EngineTouchBegan("finger", 240.0f, 160.0f);
    m_Engine->IO().Update(m_Now += 1.0f / 60.0f);
    Frames(1);
    EngineTouchEnded("finger");
    m_Engine->IO().Update(m_Now += 1.0f / 60.0f);
    EngineTouchBegan("finger", 240.0f, 160.0f);
    m_Engine->IO().Update(m_Now += 1.0f / 60.0f);
    onLoader();
    EXPECT_FLOAT_EQ(1.0f, m_Story->GetZoom());
    m_Story->UpdateCamera(m_World);  // the same frame's input on the main thread
    EXPECT_FLOAT_EQ(2.0f, m_Story->GetZoom());
    batch->Publish();
}

TEST_F(DabbetHunterStoryCameraTest, AHuntEnteredAgainOpensWhereItOpenedWhereverTheCameraWasLeft)
{
    m_Story->OnLevelEnter(m_World);
    const float opened = CameraX();
    // The sights carried the view right; the world camera then left as a bigger window's
    // set-up leaves it, twice the hunt's size.
    for (int i = 0; i < 30; ++i)
        FrameAt(480.0f, 160.0f);
    ASSERT_GT(CameraX(), opened + 100.0f);
    for (const bool bigger : {false, true})
    {
        if (bigger)
            m_Game->GetCamera(0)->SetOrthographic(0.0f, 960.0f, 0.0f, 640.0f);
        m_Story->OnLevelEnter(m_World);
        EXPECT_NEAR(opened, CameraX(), 0.01f) << (bigger ? "after a bigger camera" : "after the view moved on");
        Vector2 sights;
        m_Hud->GetCrosshairPosition(&sights, 1);
        EXPECT_NEAR(240.0f, sights.x, 0.01f);
        EXPECT_NEAR(160.0f, sights.y, 0.01f);
        for (int i = 0; i < 30; ++i)
            FrameAt(480.0f, 160.0f);
    }
}
