// The screen conversions the objects ask through the game's services: the game's cameras
// answer them (world, HUD and pixel positions, the right edge of the view), and a table
// without a game gives the points back as they are.

#include "KestGame/Manager/Game/cGameBase.h"

#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "Support/KestGameObjectTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

/// The game with its own settings and its services installed, its cameras set by the test.
class ScreenGame : public cGameBase
{
public:
    ScreenGame()
    {
        m_Settings.m_bCameraZoom = false;
        m_PreviousSettings = SetGameSettings(&m_Settings);
        InstallObjectServices();
    }
    ~ScreenGame() override
    {
        UninstallObjectServices();
        SetGameSettings(m_PreviousSettings);
    }
    using cGameBase::UpdateCameras;

    GameSettings m_Settings;
    GameSettings* m_PreviousSettings = nullptr;
};

class GameBaseServicesScreenTest : public KestGameObjectFixture
{
protected:
    void AfterSetUp() override
    {
        KestGameObjectFixture::AfterSetUp();
        m_Graphics->m_Width = 480;
        m_Graphics->m_Height = 320;
        m_Game.reset(new ScreenGame());
        // The world seen at half the HUD's scale.
        m_Game->GetCamera(0)->SetOrthographic(0.0f, 960.0f, 0.0f, 640.0f);
        m_Game->GetCamera(1)->SetOrthographic(0.0f, 480.0f, 0.0f, 320.0f);
        m_Game->UpdateCameras();  // the screen matrix follows the world camera
    }
    void BeforeTearDown() override { m_Game.reset(); }

    /// A node whose child spans x from left to left + 20.
    KestStrongRef<KestSceneNode> NodeFrom(float left)
    {
        KestStrongRef<KestSceneNode> parent(static_cast<KestSceneNode*>(
            NodeTypeRegistry<KestNode>::Instance().Create(KEST_ALLOC_TAG, *KestSceneNode::StaticType())));
        KestSceneNode* child = static_cast<KestSceneNode*>(
            NodeTypeRegistry<KestNode>::Instance().Create(KEST_ALLOC_TAG, *KestSceneNode::StaticType()));
        child->SetBounds(Vector3(left, 100.0f, 0.0f), Vector3(left + 20.0f, 120.0f, 0.0f));
        child->SetParent(parent.Get());
        return parent;
    }

    std::unique_ptr<ScreenGame> m_Game;
};

}  // namespace

TEST_F(GameBaseServicesScreenTest, TheGamesCamerasAnswerTheConversionsOfItsServices)
{
    GameObjectServices* services = GetGameObjectServices();
    ASSERT_EQ(m_Game->GetObjectServices(), services);

    struct Case
    {
        Vector2 world, hud, pixel;
    } cases[] = {
        {Vector2(0.0f, 0.0f), Vector2(0.0f, 0.0f), Vector2(0.0f, 0.0f)},
        {Vector2(480.0f, 320.0f), Vector2(240.0f, 160.0f), Vector2(240.0f, 160.0f)},
        {Vector2(960.0f, 160.0f), Vector2(480.0f, 80.0f), Vector2(480.0f, 80.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.world.x << "," << c.world.y);
        const Vector2 hud = services->WorldToScreen(c.world);
        EXPECT_NEAR(c.hud.x, hud.x, 1e-3f);
        EXPECT_NEAR(c.hud.y, hud.y, 1e-3f);
        const Vector2 back = services->HudToWorld(c.hud);
        EXPECT_NEAR(c.world.x, back.x, 1e-3f);
        EXPECT_NEAR(c.world.y, back.y, 1e-3f);
        const Vector2 fromPixel = services->PixelToWorld(c.pixel);
        EXPECT_NEAR(c.world.x, fromPixel.x, 1e-3f);
        EXPECT_NEAR(c.world.y, fromPixel.y, 1e-3f);
    }

    // The right edge of the view is x 960: a node starting past it is right of the screen,
    // unless the margin reaches back over the edge.
    const float margin[3] = {50.0f, 0.0f, 0.0f};
    EXPECT_EQ(1, services->IsNotRightOfScreen(NodeFrom(900.0f).Get(), nullptr));
    EXPECT_EQ(0, services->IsNotRightOfScreen(NodeFrom(1000.0f).Get(), nullptr));
    EXPECT_EQ(1, services->IsNotRightOfScreen(NodeFrom(1000.0f).Get(), margin));
    EXPECT_EQ(0, services->IsNotRightOfScreen(nullptr, margin));
}

TEST_F(GameBaseServicesScreenTest, WithoutAGameThePointsComeBackAsTheyAre)
{
    m_Game.reset();
    GameObjectServices* services = GetGameObjectServices();
    const Vector2 point(123.0f, -45.0f);
    for (const Vector2& answer : {services->WorldToScreen(point), services->HudToWorld(point), services->PixelToWorld(point)})
    {
        EXPECT_FLOAT_EQ(point.x, answer.x);
        EXPECT_FLOAT_EQ(point.y, answer.y);
    }
    EXPECT_EQ(1, services->IsNotRightOfScreen(NodeFrom(5000.0f).Get(), nullptr));  // everything on screen
    EXPECT_EQ(0, services->IsNotRightOfScreen(nullptr, nullptr));
}
