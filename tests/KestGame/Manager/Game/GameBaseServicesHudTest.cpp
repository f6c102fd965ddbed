// The game's answers about the current level's HUD: a collected item flies to its counter or
// tells the HUD, the HUD's analogue stick and a touch in the HUD camera's coordinates.

#include "KestGame/Manager/Game/HudTestGame.h"

#include "KestGame/Objects/Collectable/Collectable.h"
#include "KestGame/Objects/Input/AnalogueStick.h"

#include "KestEngine/Base/Graphics/KestGraphics.h"
#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/Misc/KestAttributeMap.h"

namespace
{

class GameBaseServicesHudTest : public HudGameTest
{
protected:
    void BeforeTearDown() override
    {
        m_Items.clear();
        HudGameTest::BeforeTearDown();
    }

    /// A played collectable named "Coin" worth 5 at (40, 30), flying to the HUD, with a body
    /// sprite unless told otherwise.
    Collectable* MakeCoin(bool withBody)
    {
        AttributeMap map;
        SetAttribute(&map, KestStringRef("TransitionType"), "TransitionToHUD");
        SetAttribute(&map, KestStringRef("Name"), "Coin");
        SetAttribute(&map, KestStringRef("ScoreAmount"), "5");
        Collectable* item = new Collectable();
        item->m_bManaged = true;
        item->m_bHeapOwned = true;
        m_Items.push_back(KestStrongRef<Collectable>(item));
        AttributeReader reader(&map);
        item->VisitProperties(&reader);
        EXPECT_EQ(1, item->Load("Collectables/Item.xml"));
        KestSceneNode* root = NewNode<KestSceneNode>(TypeId('r', 'o', 'o', 't'));
        KestSceneNode* main = NewNode<KestSceneNode>(TypeId('m', 'a', 'i', 'n'));
        main->SetParent(root);
        m_Body = withBody ? NewNode<KestSpriteHandle>(TypeId('b', 'o', 'd', 'y')) : nullptr;
        if (m_Body)
            m_Body->SetParent(main);
        item->SetSceneGraphRoot(root);
        root->SetParent(item);
        item->BindSceneGraph();
        static const TypeId kSender('t', 'e', 's', 't');
        static const TypeId kRefresh('r', 'e', 'f', 'r');
        item->HandleMessage(&kSender, &kRefresh);
        item->SetPosition(40.0f, 30.0f, 0.0f);
        item->Play();
        return item;
    }

    template <class T>
    static T* NewNode(const TypeId& name)
    {
        T* node = new T();
        node->m_bManaged = true;
        node->m_bHeapOwned = true;
        node->SetName(name);
        return node;
    }

    std::vector<KestStrongRef<Collectable>> m_Items;
    KestSpriteHandle* m_Body = nullptr;
};

}  // namespace

TEST_F(GameBaseServicesHudTest, ACollectedCoinFliesToTheCurrentLevelsHudOrTellsIt)
{
    LoadHunter();
    GameCharacter* hero = SpawnPlayer();
    ASSERT_NE(nullptr, hero);
    const TypeId coin = TypeName("Coin").id;

    Collectable* flying = MakeCoin(true);
    flying->TouchedBy(hero, 0);
    ASSERT_NE(nullptr, m_Body);
    const SeekToHUDItem& item = m_Hud->GetSeekItem(0);
    ASSERT_TRUE(item.IsActive());
    EXPECT_EQ(coin, item.GetKey());
    // It starts where the coin is seen on screen and heads for the coin counter.
    const float* at = m_Body->GetWorldPosition();
    const Vector2 start = m_Game->WorldToScreen(Vector2(at[0], at[1]));
    EXPECT_FLOAT_EQ(start.x, item.GetPosition().x);
    EXPECT_FLOAT_EQ(start.y, item.GetPosition().y);
    EXPECT_FLOAT_EQ(300.0f, item.GetTarget().x);
    EXPECT_FLOAT_EQ(600.0f, item.GetMaxSpeed());
    EXPECT_FALSE(m_Hud->GetSeekItem(1).IsActive());

    // A coin without a body tells the HUD instead, as the collectable's message.
    m_Hud->m_Messages.clear();
    MakeCoin(false)->TouchedBy(hero, 0);
    EXPECT_FALSE(m_Hud->GetSeekItem(1).IsActive());
    ASSERT_EQ(1u, m_Hud->m_Messages.size());
    EXPECT_EQ(coin, m_Hud->m_Messages[0].second);

    // Without the level's HUD nothing flies and no message arrives.
    m_World->m_Hud = nullptr;
    GameObjectServices* services = GetGameObjectServices();
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    EXPECT_EQ(0, services->AddHudFlyingItem(hero, "Sprite", white, coin, Vector2(0.0f, 0.0f), Vector2(1.0f, 1.0f), 1));
    EXPECT_EQ(0, services->SendLevelHudMessage(coin, coin));
    EXPECT_EQ(1u, m_Hud->m_Messages.size());
}

TEST_F(GameBaseServicesHudTest, TheStickAndTheTouchPointAreTheCurrentLevelHuds)
{
    GameObjectServices* services = GetGameObjectServices();
    float x = 5.0f;
    float y = 5.0f;
    EXPECT_EQ(0, services->GetHudStickAxes(&x, &y));  // the HUD has no stick yet
    EXPECT_EQ(0.0f, x);
    EXPECT_EQ(0.0f, y);

    InitHudWithStick();
    AnalogueStick* stick = m_Hud->GetAnalogueStick();
    EXPECT_EQ(1, services->GetHudStickAxes(&x, &y));
    EXPECT_EQ(stick->GetAxisX(), x);
    EXPECT_EQ(stick->GetAxisY(), y);
    services->SetHudStickActive(1);
    EXPECT_TRUE(stick->IsEnabled());
    services->SetHudStickActive(0);
    EXPECT_FALSE(stick->IsEnabled());

    // A touch at the screen's centre and at its corner, seen by a HUD camera over
    // (100, 50)..(580, 370).
    m_Game->GetCamera(1)->SetOrthographic(100.0f, 580.0f, 50.0f, 370.0f);
    KestGraphics* graphics = GetEngineGraphics();
    ASSERT_NE(nullptr, graphics);
    TouchRecord touch;
    touch.x = float(graphics->GetScreenWidth(5)) * 0.5f;
    touch.y = float(graphics->GetScreenHeight(5)) * 0.5f;
    touch.down = 1;
    m_Engine->IO().SetTouch(&touch, 0, 0);
    Vector2 point;
    ASSERT_EQ(1, services->GetHudTouchPoint(&point));
    EXPECT_NEAR(340.0f, point.x, 1e-3f);
    EXPECT_NEAR(210.0f, point.y, 1e-3f);
    touch.x = 0.0f;
    touch.y = 0.0f;
    m_Engine->IO().SetTouch(&touch, 0, 0);
    ASSERT_EQ(1, services->GetHudTouchPoint(&point));
    EXPECT_NEAR(100.0f, point.x, 1e-3f);
    EXPECT_NEAR(50.0f, point.y, 1e-3f);

    // Without the World there is no level HUD to ask.
    m_Game->RemoveAllStates();
    EXPECT_EQ(0, services->GetHudStickAxes(&x, &y));
    stick->Activate();
    services->SetHudStickActive(0);
    EXPECT_TRUE(stick->IsEnabled());
}
