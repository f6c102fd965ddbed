// The HUD base: fly-to-HUD items, the pause and restart buttons, the crosshair's drag gain
// and its layout, stick and crosshair at Init.

#include "GameStatesTestSupport.h"
#include "KestGame/GameStates/GameStateEnvironment.h"
#include "KestGame/GameStates/HUD.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/Game/SaveTestGame.h"
#include "KestGame/Objects/Input/AnalogueStick.h"
#include "Support/KestLevelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
const TypeId kStory = LevelSetTypeId("Story");
// The one key for which TestHUD leaves the target position unwritten, standing for a counter that
// has no place yet.
const TypeId kGem('g', 'e', 'm', ' ');

/// A World that counts its level's pauses.
class PausingWorld : public World
{
public:
    int m_Pauses = 0;

protected:
    // Does not call the base class, so a pause is only counted and the World stays as the test set
    // it.
    void LevelPause(Level*) override { ++m_Pauses; }
};

/// A HUD whose sprites are always made and whose counters stand at (300, 200).
class TestHUD : public HUD
{
public:
    // Makes no sprite and only reports success or failure, so the flag lets a test refuse an item
    // for want of its sprite.
    bool CreateItemSprite(KestSpriteHandle*, const char*) override { return m_bSprites; }
    void GetTargetPosition(const TypeId& key, Vector2* position) override
    {
        if (key != kGem)
            *position = Vector2(300.0f, 200.0f);
    }
    void OnCoinArrived(int32_t amount) override { m_Coins.push_back(amount); }
    int HandleMessage(const TypeId* sender, const TypeId* message) override
    {
        // Records only what flying items send and then passes every message on, so the base class
        // still handles buttons as usual.
        if (sender && *sender == TransitionToHUDItem::StaticTypeName().id)
            m_Arrivals.push_back(*message);
        return HUD::HandleMessage(sender, message);
    }
    bool IsAnchorSliding(SlideTransitionNode*) override { return m_bSliding; }
    bool IsTouchDown(int touch) override { return touch == 0 && m_bDown; }
    // Reports the movement even while the finger is up, which lets a test leave an old value in
    // the slot as a new finger lands.
    bool GetTouchMovement(int, Vector2* movement) override
    {
        *movement = m_Movement;
        return true;
    }

    bool m_bSprites = true;
    bool m_bSliding = false;
    bool m_bDown = false;
    Vector2 m_Movement;
    std::vector<int32_t> m_Coins;
    std::vector<TypeId> m_Arrivals;
};

/// A listener that records its messages.
class Listener : public KestNode
{
public:
    int HandleMessage(const TypeId* sender, const TypeId* message) override
    {
        if (sender && *sender == TransitionToHUDItem::StaticTypeName().id)
            m_Keys.push_back(*message);
        return 0;
    }
    std::vector<TypeId> m_Keys;
};

class HUDTest : public GameStatesTest
{
protected:
    void AfterSetUp() override
    {
        GameStatesTest::AfterSetUp();
        // The level class must be known before the catalogue that names it is loaded, and the
        // current level is chosen before the World is pushed.
        RegisterTestLevelClass();
        Write("Levels/Levels.xml", SaveTestCatalogueXml());
        ASSERT_TRUE(m_Game->GetLevelMgr().Load("Levels//Levels.xml"));
        m_Game->GetLevelMgr().SetCurrentLevel(m_Game->GetLevelMgr().FindLevel("Jungle", kStory, "J1"));
        m_World = new PausingWorld();
        m_Game->PushState(m_World, kPlaceBottom);
        m_Hud = new TestHUD();
        // These flags mark the HUD as counted and heap-made, so releasing m_HudRef destroys it.
        // m_Hud only borrows the object and dangles after that.
        m_Hud->m_bManaged = true;
        m_Hud->m_bHeapOwned = true;
        m_HudRef = m_Hud;
        Frame(1.0 / 30.0);
        Frame(1.0 / 30.0);
    }
    void BeforeTearDown() override
    {
        // The HUD goes first, while the game still exists, because the listener it may have added
        // sits in that game's shop.
        m_HudRef.Reset();
        m_Game->RemoveAllStates();
        GameStatesTest::BeforeTearDown();
    }

    // Fixes the tint, motion and scale numbers, so that tests vary only the listener, key, start,
    // payload and the need for a target. The result tells whether the item was accepted.
    bool Fly(KestNode* listener, const TypeId& key, const Vector2& start, int32_t payload, bool requireTarget = true)
    {
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        return m_Hud->AddFlyingItem(listener, "Sprite", white, key, start, start, 600.0f, 600.0f, 1080.0f, 3000.0f,
                                    1.0f, 1.0f, payload, requireTarget, true);
    }

    PausingWorld* m_World = nullptr;
    TestHUD* m_Hud = nullptr;
    KestStrongRef<TestHUD> m_HudRef;
};
} // namespace

TEST_F(HUDTest, SixtyFourItemsFlyAtOnceAndARequiredTargetMustBeSet)
{
    for (int i = 0; i < HUD::kItemCount; ++i)
        ASSERT_TRUE(Fly(nullptr, TypeId('c', 'o', 'i', 'n'), Vector2(0.0f, 0.0f), i)) << i;
    // All slots are taken, so one more item is refused and no flying one is replaced.
    EXPECT_FALSE(Fly(nullptr, TypeId('c', 'o', 'i', 'n'), Vector2(0.0f, 0.0f), 64));
    m_Hud->ResetFlyingItems();
    EXPECT_FALSE(m_Hud->GetSeekItem(0).IsActive());

    EXPECT_FALSE(Fly(nullptr, kGem, Vector2(0.0f, 0.0f), 0));  // its counter stays at (0, 0)
    EXPECT_FALSE(m_Hud->GetSeekItem(0).IsActive());
    // The same key without a position is accepted once the target is not required, which shows
    // that the refusal above came from the target alone.
    EXPECT_TRUE(Fly(nullptr, kGem, Vector2(10.0f, 0.0f), 0, false));
    m_Hud->m_bSprites = false;
    m_Hud->ResetFlyingItems();
    EXPECT_FALSE(Fly(nullptr, TypeId('c', 'o', 'i', 'n'), Vector2(0.0f, 0.0f), 0));
}

TEST_F(HUDTest, ASeekItemAcceleratesToItsMaximumAndArrivesWithinTheDistance)
{
    Listener* made = new Listener();
    made->m_bManaged = true;
    made->m_bHeapOwned = true;
    // The test keeps its own reference so that the listener is still alive when the item arrives
    // many frames later.
    KestStrongRef<Listener> listener(made);
    static const TypeName coin("Coin");
    // The start lies 1200 units left of the target at the same height, so the whole flight runs
    // along y = 200 and any sideways drift shows at once.
    ASSERT_TRUE(Fly(listener.Get(), coin.id, Vector2(-900.0f, 200.0f), 7));
    SeekToHUDItem& item = m_Hud->GetSeekItem(0);
    float fastest = 0.0f;
    int frames = 0;
    while (item.IsActive() && frames < 200)
    {
        const Vector2 velocity = item.GetVelocity();
        fastest = std::max(fastest, std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y));
        EXPECT_NEAR(200.0f, item.GetPosition().y, 1e-3f);  // straight at its target
        m_Hud->Tick(m_World);
        ++frames;
    }
    EXPECT_FALSE(item.IsActive());
    EXPECT_NEAR(600.0f, fastest, 1e-2f);
    const Vector2 last = item.GetPosition();
    // Squared distances are compared, so 75 means within about 8.66 units of the target.
    EXPECT_LE((last.x - 300.0f) * (last.x - 300.0f) + (last.y - 200.0f) * (last.y - 200.0f), 75.0f);
    // The coin reaches its listener and OnCoinArrived; another key messages the HUD too.
    ASSERT_EQ(1u, listener->m_Keys.size());
    // A coin hands its payload, 7, to OnCoinArrived and sends the HUD no message; the star further
    // down takes the other way.
    EXPECT_EQ((std::vector<int32_t>{7}), m_Hud->m_Coins);
    EXPECT_TRUE(m_Hud->m_Arrivals.empty());

    // An item started on its target arrives at its first step; a gone listener is no fault.
    Listener* gone = new Listener();
    gone->m_bManaged = true;
    gone->m_bHeapOwned = true;
    {
        // The holder is the test's only reference and ends with this scope, so the listener is
        // gone before the item arrives.
        KestStrongRef<Listener> holder(gone);
        ASSERT_TRUE(Fly(gone, TypeId('s', 't', 'a', 'r'), Vector2(300.0f, 200.0f), 1));
    }
    m_Hud->Tick(m_World);
    EXPECT_FALSE(m_Hud->GetSeekItem(0).IsActive());
    EXPECT_EQ((std::vector<TypeId>{TypeId('s', 't', 'a', 'r')}), m_Hud->m_Arrivals);
    // Start and target coincide, so the direction has length zero, and dividing by that length
    // would give a NaN.
    EXPECT_FALSE(std::isnan(m_Hud->GetSeekItem(0).GetPosition().x));
}

TEST_F(HUDTest, ThePauseButtonOpensThePauseMenuOnItsPressOnlyAndNotWhileAnAnchorSlides)
{
    const TypeId pause('p', 'a', 'u', 's');
    m_World->SetActive(true);
    EXPECT_EQ(0, m_Hud->HandleMessage(&pause, &ButtonDownMessageId()));  // no anchor: nothing shown
    m_Hud->GetAnchors().GetAnchor(4, 0)->Start(TransitionNode::kDirectionIn, 1);  // a panel shows
    // A release over a visible panel is answered with 1 but pauses nothing; only the press does
    // that.
    EXPECT_EQ(1, m_Hud->HandleMessage(&pause, &ButtonReleaseMessageId()));
    EXPECT_EQ(0, m_World->m_Pauses);
    EXPECT_EQ(1, m_Hud->HandleMessage(&pause, &ButtonDownMessageId()));
    EXPECT_EQ(1, m_World->m_Pauses);
    EXPECT_TRUE(m_Hud->WasButtonPressed());
    // The pressed flag lasts until the next Tick, so whoever reads it must do so before then.
    m_Hud->Tick(m_World);
    EXPECT_FALSE(m_Hud->WasButtonPressed());

    m_Hud->m_bSliding = true;
    EXPECT_EQ(0, m_Hud->HandleMessage(&pause, &ButtonDownMessageId()));
    EXPECT_EQ(1, m_World->m_Pauses);
    m_Hud->m_bSliding = false;
    m_World->SetActive(false);
    // With the panel still in and nothing sliding, the inactive World is the only reason left for
    // refusing the press.
    EXPECT_EQ(0, m_Hud->HandleMessage(&pause, &ButtonDownMessageId()));
    EXPECT_EQ(1, m_World->m_Pauses);
}

TEST_F(HUDTest, TheDragGainGrowsFromOneToTwoWithTheFingersSpeed)
{
    KestSceneNode* mark = new KestSceneNode();
    mark->m_bManaged = true;
    mark->m_bHeapOwned = true;
    mark->SetParent(&m_Hud->GetCrosshair());
    const float frame = GetStateFrameSeconds();
    // With a frame of zero length every case below would move by nothing and pass without testing
    // the gain.
    ASSERT_GT(frame, 0.0f);
    struct Case
    {
        float unitsPerSecond;
        // The gain stays 1 up to 800 units per second and 2 from 2400. Halfway, at 1600, it is
        // 1.29289, which is 2 minus 0.70711, so it grows slowly at first; a straight line would
        // give 1.5.
        float gain;
    } cases[] = {{400.0f, 1.0f}, {800.0f, 1.0f}, {1600.0f, 1.29289f}, {2400.0f, 2.0f}, {5000.0f, 2.0f}};
    for (const Case& c : cases)
    {
        m_Hud->SetCrosshairPosition(Vector2(0.0f, 0.0f));
        m_Hud->m_bDown = false;
        // One call with the finger up lets go of the previous case's touch, so that the next call
        // sees a new landing.
        m_Hud->DragCrosshairByTouch();
        // The frame the finger lands it is taken; its slot's movement is the last finger's.
        m_Hud->m_bDown = true;
        m_Hud->m_Movement = Vector2(100.0f, 50.0f);
        m_Hud->DragCrosshairByTouch();
        EXPECT_EQ(0, m_Hud->GetDraggingTouch());
        Vector2 landed;
        m_Hud->GetCrosshairPosition(&landed, 1);
        EXPECT_EQ(0.0f, landed.x);
        EXPECT_EQ(0.0f, landed.y);
        // Speed times frame time gives the movement of one frame. At 1/30 s, 1600 units per second
        // is 53.3 units, and the crosshair should move 53.3 times 1.29289, about 69.
        m_Hud->m_Movement = Vector2(c.unitsPerSecond * frame, 0.0f);
        m_Hud->DragCrosshairByTouch();
        EXPECT_EQ(0, m_Hud->GetDraggingTouch());
        Vector2 position;
        m_Hud->GetCrosshairPosition(&position, 1);
        EXPECT_NEAR(c.gain * c.unitsPerSecond * frame, position.x, 0.02f * c.unitsPerSecond * frame) << c.unitsPerSecond;
    }

    // A frame without time: the finger's own movement, never a NaN.
    m_Engine->SetFrameDeltaTicks(0);
    ASSERT_EQ(0.0f, GetStateFrameSeconds());
    m_Hud->SetCrosshairPosition(Vector2(0.0f, 0.0f));
    m_Hud->m_Movement = Vector2(30.0f, 0.0f);
    m_Hud->DragCrosshairByTouch();
    Vector2 position;
    m_Hud->GetCrosshairPosition(&position, 1);
    EXPECT_FLOAT_EQ(30.0f, position.x);
    // The variable still holds 30 from the call before, so reading 0 shows that it is written even
    // for camera number 5.
    m_Hud->GetCrosshairPosition(&position, 5);
    EXPECT_EQ(0.0f, position.x);
}

TEST_F(HUDTest, TheCrosshairInTheWorldIsWhereTheWorldCameraShowsIt)
{
    // The world camera moved along the level, as a hunt moves it: the crosshair's world point
    // lies inside that camera's view, and the way back to the HUD gives the crosshair again.
    KestCamera* world = m_Game->GetCamera(0);
    KestCamera* hud = m_Game->GetCamera(1);
    world->SetOrthographic(0.0f, 462.0f, 0.0f, 308.0f);
    world->SetPosition(Vector3(500.0f, 20.0f, 0.0f));
    hud->SetOrthographic(0.0f, 480.0f, 0.0f, 320.0f);
    hud->SetPosition(Vector3(0.0f, 0.0f, 0.0f));
    m_Hud->SetCrosshairPosition(Vector2(240.0f, 80.0f));
    Vector2 inWorld;
    m_Hud->GetCrosshairPosition(&inWorld, 0);
    // Half of the HUD's 480 is half of the world view's 462, which is 231, and a quarter of 320 is
    // a quarter of 308, which is 77; the camera's position is then added.
    EXPECT_NEAR(500.0f + 231.0f, inWorld.x, 0.01f);
    EXPECT_NEAR(20.0f + 77.0f, inWorld.y, 0.01f);
    const Vector2 back = m_Game->WorldToScreen(inWorld);
    EXPECT_NEAR(240.0f, back.x, 0.01f);
    EXPECT_NEAR(80.0f, back.y, 0.01f);
}

TEST_F(HUDTest, InitBindsTheStickOfTheBottomLeftAnchorAndCentresTheCrosshair)
{
    Write("UI/HUD/HUDBottomLeft.xml", NodeFile("<vast Name=\"vast\"/>"));
    Write("UI/HUD/CrossHair.xml", NodeFile("<scnn Name=\"mark\"/>"));
    m_Hud->Init(0);
    EXPECT_NE(nullptr, m_Hud->GetAnalogueStick());
    Vector2 position;
    m_Hud->GetCrosshairPosition(&position, 1);
    // The centre of the fixture's HUD bounds, 480 by 320.
    EXPECT_FLOAT_EQ(240.0f, position.x);
    EXPECT_FLOAT_EQ(160.0f, position.y);
    EXPECT_TRUE(m_Hud->AreCallbacksRegistered());
}

TEST_F(HUDTest, AHudThatGoesLeavesNothingInTheShopItJoinedAndTheNextJoinsOnItsOwn)
{
    Shop& shop = m_Game->GetShop();
    // Counts are compared with this starting value, so listeners that others have in the shop do
    // not matter.
    const size_t before = shop.GetListenerCount();
    m_Hud->Init(0);
    ASSERT_TRUE(m_Hud->AreCallbacksRegistered());
    EXPECT_EQ(before + 1, shop.GetListenerCount());
    m_HudRef.Reset();
    // The object was destroyed with its last reference, so the borrowed pointer is cleared to keep
    // later code from using it.
    m_Hud = nullptr;
    EXPECT_EQ(before, shop.GetListenerCount()) << "the HUD's listener stayed in the shop it joined";
    // The next HUD's listener is its own, beside none of the first one's.
    KestStrongRef<TestHUD> next(new TestHUD());
    next->m_bManaged = true;
    next->m_bHeapOwned = true;
    next->Init(0);
    EXPECT_TRUE(next->AreCallbacksRegistered());
    EXPECT_EQ(before + 1, shop.GetListenerCount());
    next.Reset();
    EXPECT_EQ(before, shop.GetListenerCount());
}

TEST_F(HUDTest, TheAnchorsOwnSlidesHoldThePauseButton)
{
    const TypeId pause('p', 'a', 'u', 's');
    m_World->SetActive(true);
    // A plain HUD is used because TestHUD replaces the sliding check with a flag; here the
    // anchor's real state decides.
    HUD hud;
    SlideTransitionNode* anchor = hud.GetAnchors().GetAnchor(4, 0);
    ASSERT_NE(nullptr, anchor);
    // Releases are sent throughout because their answer shows whether the button is on without
    // pausing the World, as the final count confirms.
    EXPECT_EQ(0, hud.HandleMessage(&pause, &ButtonReleaseMessageId()));  // never slid in: off
    anchor->Start(TransitionNode::kDirectionIn, 1);
    anchor->Start(TransitionNode::kDirectionOut, 1);
    EXPECT_EQ(0, hud.HandleMessage(&pause, &ButtonReleaseMessageId()));  // slid off: no panel shows
    // With 1 as second argument the slide is at its end at once; with 0 it is still under way, as
    // no frame runs in between.
    anchor->Start(TransitionNode::kDirectionIn, 0);
    EXPECT_EQ(0, hud.HandleMessage(&pause, &ButtonReleaseMessageId()));  // still sliding in
    anchor->Start(TransitionNode::kDirectionIn, 1);
    EXPECT_EQ(1, hud.HandleMessage(&pause, &ButtonReleaseMessageId()));
    EXPECT_EQ(0, m_World->m_Pauses);
}
