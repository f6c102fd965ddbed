// The night and spotter aids of the hunt HUD on a real hunt level: the HUD made by the hunt
// level from the HUD registry, the creatures made by the World's character manager as hunt
// characters, the level's bounds from its "WorldBounds" box, stepped by the engine's timers.

#include "HuntGame/GameStates/HUD/HuntHudTestSupport.h"
#include "HuntGame/Objects/DabbetHunterGameCharacter.h"
#include "HuntGame/Objects/DabbetHunterShootingGallery.h"
#include "HuntGame/Objects/SoyMilkLevelTimerModifier.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Objects/Behaviour/Behaviour.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestEngine/Base/Misc/KestAttributeMap.h"

#include <gtest/gtest.h>

namespace
{
class DabbetHunterHUDAidsTest : public HuntHudTest
{
protected:
    void AfterSetUp() override
    {
        HuntHudTest::AfterSetUp();
        // The game's state pass activates the World on its first update.
        m_World->SetActive(true);
        LevelMgr& levels = m_Game->GetLevelMgr();
        levels.SetCurrentLevel(levels.FindLevel("Dark", LevelSetTypeId("Story"), "S1"));
        m_Story = static_cast<HuntHudStory*>(AsDabbetHunterStory(levels.GetCurrentLevel()));
        ASSERT_NE(nullptr, m_Story);
        m_CreatureParams = " ClassType=\"DabbetHunterGameCharacter\"";
        // A player past the first hunts: the hunt level pushes no first tutorial over the World.
        CompleteHuntingSeries(2);
    }

    /// The level's bounds: x 0 to 1000, y 0 to 320.
    void AddWorldBounds()
    {
        Write("Objects/Box.xml", "<Definition />");
        AttributeMap map;
        SetAttribute(&map, KestStringRef("DefinitionPath"), "Objects/Box.xml");
        SetAttribute(&map, KestStringRef("Name"), "WorldBounds");
        AttributeReader reader(&map);
        GameObject* box = m_World->GetGameObjectSystem().CreateGameObject(TypeId("cbox"), m_Story, 500.0f, 160.0f,
                                                                          1000, 320, &reader, true, true);
        ASSERT_NE(nullptr, box);
        box->SetPosition(500.0f, 160.0f);
    }

    /// A Spotter (or other lighting) hunt with the creatures' kinds loaded and its HUD entered.
    DabbetHunterHUD* StartHunt(int32_t lighting, const std::vector<std::string>& kinds)
    {
        WriteLayout(false, true);
        SpawnPlayer(kinds);
        AddWorldBounds();
        m_Story->SetLightingMode(lighting);
        m_Story->MakeHud(m_World);
        DabbetHunterHUD* hud = static_cast<DabbetHunterHUD*>(m_Story->GetHud());
        EXPECT_NE(nullptr, hud);
        // The HUD's timer steps it from the next frame on.
        Frames(1);
        if (hud)
            hud->OnLevelEnter(m_World);
        return hud;
    }

    /// An active hunt character of the kind at (x, 100), 40 wide (its kind's solid bounds).
    DabbetHunterGameCharacter* Creature(const char* kind, float x)
    {
        GameCharacter* made = m_World->GetCharacterMgr().CreateCharacter(TypeName(kind), TypeName(kind), x, 100.0f,
                                                                         0.0f, false, 1, 0, 0, nullptr);
        DabbetHunterGameCharacter* creature = NodeCast<DabbetHunterGameCharacter>(made);
        EXPECT_NE(nullptr, creature) << kind;
        if (!creature)
            return nullptr;
        float* bounds = creature->GetCharacterDefinition()->GetBody().m_SolidBounds;
        bounds[0] = -20.0f;
        bounds[1] = 0.0f;
        bounds[2] = 20.0f;
        bounds[3] = 40.0f;
        creature->SetPosition(x, 100.0f);
        creature->SetActive(true);
        return creature;
    }

    /// Frames until the spotlight is in the state, at most the count.
    bool FramesUntilState(DabbetHunterHUD* hud, int32_t state, int count = 120)
    {
        for (int i = 0; i < count; ++i)
        {
            if (hud->GetSpotlightState() == state)
                return true;
            Frames(1);
        }
        return hud->GetSpotlightState() == state;
    }

    HuntHudStory* m_Story = nullptr;
};
} // namespace

TEST_F(DabbetHunterHUDAidsTest, TheHudTakesTheHuntLevelsLightingAndAimingScheme)
{
    DabbetHunterHUD* hud = StartHunt(DabbetHunterHUD::kLightingNight, {});
    ASSERT_NE(nullptr, hud);
    EXPECT_EQ(DabbetHunterHUD::kLightingNight, hud->GetLightingMode());
    EXPECT_TRUE(hud->GetCrosshairNightSprite()->IsVisible());
    const struct
    {
        int32_t scheme;
        float factor;
    } kCases[] = {{7, 2.0f}, {29, 5.0f}, {30, 1.0f}, {0, 1.0f}, {3, 3.0f}};
    for (const auto& c : kCases)
    {
        m_Story->SetControlScheme(c.scheme);
        EXPECT_FLOAT_EQ(c.factor, hud->GetScale().x) << c.scheme;
    }
}

TEST_F(DabbetHunterHUDAidsTest, NightVisionFollowsTheCrosshairOnlyOnANightLevel)
{
    WriteLayout(true, false);
    SpawnPlayer();
    m_Story->SetLightingMode(DabbetHunterHUD::kLightingNight);
    m_Story->MakeHud(m_World);
    DabbetHunterHUD* hud = static_cast<DabbetHunterHUD*>(m_Story->GetHud());
    ASSERT_NE(nullptr, hud);
    Frames(1);
    hud->OnLevelEnter(m_World);
    KestSceneNode* vision = hud->GetNightVision();
    ASSERT_NE(nullptr, vision);
    hud->SetCrosshairPosition(Vector2(123.0f, 77.0f));
    Frames(2);
    const float* at = vision->GetWorldPosition();
    const float* crosshair = hud->GetCrosshair().GetWorldPosition();
    EXPECT_NEAR(crosshair[0], at[0], 0.01f);
    EXPECT_NEAR(crosshair[1], at[1], 0.01f);

    // A day level leaves it where it is.
    m_Story->SetLightingMode(DabbetHunterHUD::kLightingDay);
    hud->OnLevelEnter(m_World);
    hud->SetCrosshairPosition(Vector2(300.0f, 200.0f));
    Frames(2);
    EXPECT_NEAR(300.0f, crosshair[0], 0.01f);
    EXPECT_NEAR(123.0f, vision->GetWorldPosition()[0], 0.01f);
}

TEST_F(DabbetHunterHUDAidsTest, OnABirdsOnlyLevelTheSpotlightLightsOneBirdThenNoneUntilTheNextHunt)
{
    DabbetHunterHUD* hud = StartHunt(DabbetHunterHUD::kLightingSpotter, {"SeitanBird"});
    ASSERT_NE(nullptr, hud);
    DabbetHunterGameCharacter* first = Creature("SeitanBird", 300.0f);
    DabbetHunterGameCharacter* second = Creature("SeitanBird", 400.0f);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(hud->GetSpotlight()->IsVisible());
    EXPECT_EQ(DabbetHunterHUD::kSpotlightPick, hud->GetSpotlightState());
    Frames(1);
    ASSERT_EQ(DabbetHunterHUD::kSpotlightFollow, hud->GetSpotlightState());
    GameObject* lit = hud->GetSpotlightTarget();
    EXPECT_TRUE(lit == first || lit == second);
    EXPECT_EQ(1, hud->GetSmallCreaturesLit());

    // The spotlight glides toward its bird on the screen.
    cGameBase* game = GetGame();
    const Vector2 goal = game->WorldToScreen(lit->GetCentre());
    const float* start = hud->GetSpotlight()->GetWorldPosition();
    const float before = std::fabs(goal.x - start[0]) + std::fabs(goal.y - start[1]);
    Frames(5);
    const float* now = hud->GetSpotlight()->GetWorldPosition();
    EXPECT_LT(std::fabs(goal.x - now[0]) + std::fabs(goal.y - now[1]), before);

    // The bird goes: the spotlight restarts, waits and finds no other bird to light.
    static_cast<GameCharacter*>(lit)->SetActive(false);
    ASSERT_TRUE(FramesUntilState(hud, DabbetHunterHUD::kSpotlightPick));
    Frames(30);
    EXPECT_EQ(DabbetHunterHUD::kSpotlightPick, hud->GetSpotlightState());
    EXPECT_EQ(nullptr, hud->GetSpotlightTarget());

    // A new hunt may light a bird again.
    hud->OnLevelEnter(m_World);
    EXPECT_EQ(0, hud->GetSmallCreaturesLit());
    Frames(1);
    EXPECT_EQ(DabbetHunterHUD::kSpotlightFollow, hud->GetSpotlightState());
    EXPECT_EQ(lit == first ? second : first, hud->GetSpotlightTarget());
}

TEST_F(DabbetHunterHUDAidsTest, ADoeIsLeftAfterItsTimeAndNeverLitAgain)
{
    DabbetHunterHUD* hud = StartHunt(DabbetHunterHUD::kLightingSpotter, {"DabbetDoe", "DabbetBuck"});
    ASSERT_NE(nullptr, hud);
    DabbetHunterGameCharacter* doe = Creature("DabbetDoe", 300.0f);
    ASSERT_NE(nullptr, doe);
    Frames(1);
    ASSERT_EQ(doe, hud->GetSpotlightTarget());
    EXPECT_EQ(1, hud->GetDoesLit());
    EXPECT_EQ(0, hud->GetSmallCreaturesLit());
    // Still lit just before 1.75 s, left soon after.
    Frames(50);
    EXPECT_EQ(DabbetHunterHUD::kSpotlightFollow, hud->GetSpotlightState());
    Frames(4);
    EXPECT_NE(DabbetHunterHUD::kSpotlightFollow, hud->GetSpotlightState());
    ASSERT_TRUE(FramesUntilState(hud, DabbetHunterHUD::kSpotlightPick));
    Frames(10);
    EXPECT_EQ(nullptr, hud->GetSpotlightTarget());

    DabbetHunterGameCharacter* buck = Creature("DabbetBuck", 350.0f);
    Frames(1);
    EXPECT_EQ(buck, hud->GetSpotlightTarget());
    EXPECT_EQ(1, hud->GetDoesLit());
}

TEST_F(DabbetHunterHUDAidsTest, ACreatureNearASideBoundIsSkippedAndAllExcludedPicksNothing)
{
    DabbetHunterHUD* hud = StartHunt(DabbetHunterHUD::kLightingSpotter, {"DabbetBuck", "SeitanBird"});
    ASSERT_NE(nullptr, hud);
    // 40 wide: its right edge is 20 from the right bound, its centre 40.
    DabbetHunterGameCharacter* right = Creature("DabbetBuck", 960.0f);
    ASSERT_NE(nullptr, right);
    EXPECT_TRUE(DabbetHunterHUD::IsNearLevelSideEdge(right, 50.0f, nullptr));
    DabbetHunterGameCharacter* left = Creature("DabbetBuck", 60.0f);
    EXPECT_TRUE(DabbetHunterHUD::IsNearLevelSideEdge(left, 50.0f, nullptr));
    Vector2 offset;
    EXPECT_FALSE(DabbetHunterHUD::IsNearLevelSideEdge(Creature("SeitanBird", 500.0f), 50.0f, &offset));
    EXPECT_FLOAT_EQ(0.0f, offset.x);
    EXPECT_FLOAT_EQ(60.0f, offset.y);

    // Only the creatures by the bounds and a bird already lit: nothing is picked, tick after tick.
    m_World->GetCharacterMgr().RemoveAllCharacters();
    ASSERT_NE(nullptr, Creature("DabbetBuck", 960.0f));
    ASSERT_NE(nullptr, Creature("DabbetBuck", 30.0f));
    Frames(20);
    EXPECT_EQ(DabbetHunterHUD::kSpotlightPick, hud->GetSpotlightState());
    EXPECT_EQ(nullptr, hud->GetSpotlightTarget());

    // The draw may land past the near pool's end: a pick may take a few ticks, never a bounded one.
    DabbetHunterGameCharacter* bird = Creature("SeitanBird", 500.0f);
    for (int i = 0; i < 60 && !hud->GetSpotlightTarget(); ++i)
        Frames(1);
    ASSERT_EQ(bird, hud->GetSpotlightTarget());
    bird->SetActive(false);
    ASSERT_TRUE(FramesUntilState(hud, DabbetHunterHUD::kSpotlightPick));
    // Every candidate left is excluded (a bird, with a bird lit) or by a bound: no pick, no fault.
    Creature("SeitanBird", 450.0f);
    Frames(20);
    EXPECT_EQ(DabbetHunterHUD::kSpotlightPick, hud->GetSpotlightState());
    EXPECT_EQ(nullptr, hud->GetSpotlightTarget());
}

TEST_F(DabbetHunterHUDAidsTest, TheExclusionsKeepTheOrderOfTheRest)
{
    DabbetHunterHUD* hud = StartHunt(DabbetHunterHUD::kLightingSpotter, {"SeitanBird", "DabbetDoe", "DabbetBuck",
                                                                        "Carrot"});
    ASSERT_NE(nullptr, hud);
    GameCharacter* bird = Creature("SeitanBird", 300.0f);
    GameCharacter* doe = Creature("DabbetDoe", 300.0f);
    GameCharacter* buck = Creature("DabbetBuck", 300.0f);
    GameCharacter* carrot = Creature("Carrot", 300.0f);
    const struct
    {
        bool small;
        bool does;
        std::vector<GameCharacter*> kept;
    } kCases[] = {
        {false, false, {bird, doe, buck, carrot}},
        {true, false, {doe, buck}},
        {false, true, {bird, buck, carrot}},
        {true, true, {buck}},
    };
    for (const auto& c : kCases)
    {
        std::vector<GameCharacter*> list = {bird, doe, buck, carrot};
        DabbetHunterHUD::RemoveExcludedSpotlightCandidates(&list, c.small, c.does);
        EXPECT_EQ(c.kept, list) << c.small << c.does;
    }
    EXPECT_TRUE(DabbetHunterHUD::IsDoe(doe));
    EXPECT_FALSE(DabbetHunterHUD::IsDoe(buck));
    EXPECT_FALSE(DabbetHunterHUD::IsDoe(nullptr));
}

TEST_F(DabbetHunterHUDAidsTest, TheSpotlightWaitsWhileTheWorldIsPausedOrOnAnotherLighting)
{
    DabbetHunterHUD* hud = StartHunt(DabbetHunterHUD::kLightingDay, {"DabbetBuck"});
    ASSERT_NE(nullptr, hud);
    Creature("DabbetBuck", 300.0f);
    Frames(5);
    EXPECT_EQ(nullptr, hud->GetSpotlightTarget());  // a day level has no spotlight

    m_Story->SetLightingMode(DabbetHunterHUD::kLightingSpotter);
    hud->OnLevelEnter(m_World);
    m_World->SetActive(false);
    Frames(5);
    EXPECT_EQ(nullptr, hud->GetSpotlightTarget());
    m_World->SetActive(true);
    Frames(1);
    EXPECT_NE(nullptr, hud->GetSpotlightTarget());
}

TEST_F(DabbetHunterHUDAidsTest, OnASpotterLevelTheArrowPointsToTheSpotlightOffScreen)
{
    DabbetHunterHUD* hud = StartHunt(DabbetHunterHUD::kLightingSpotter, {});
    ASSERT_NE(nullptr, hud);
    hud->Play();
    KestSpriteHandle* left = hud->GetLeftIndicator();
    KestSpriteHandle* right = hud->GetRightIndicator();
    ASSERT_TRUE(left && right && hud->GetSpotlightSprite());
    left->Pause();
    right->Pause();
    KestSceneNode* spotlight = hud->GetSpotlight();
    const float* parent = spotlight->GetParent()->GetWorldPosition();
    const struct
    {
        float x;
        float y;
        int leftState;
        int rightState;
    } kCases[] = {
        {200.0f, 100.0f, kSceneNodePaused, kSceneNodePaused},   // on screen: neither
        {-100.0f, 100.0f, kSceneNodePlaying, kSceneNodePaused}, // off to the left
        {600.0f, 150.0f, kSceneNodePlaying, kSceneNodePlaying}, // the right plays, the left is left as it was
        {200.0f, 100.0f, kSceneNodePaused, kSceneNodePaused},
    };
    for (const auto& c : kCases)
    {
        spotlight->SetPosition(c.x - parent[0], c.y - parent[1], 0.0f);
        hud->UpdateIndicators(m_World);
        EXPECT_EQ(c.leftState, left->GetState()) << c.x;
        EXPECT_EQ(c.rightState, right->GetState()) << c.x;
        if (c.rightState == kSceneNodePlaying && c.leftState == kSceneNodePlaying)
        {
            EXPECT_NEAR(150.0f, right->GetWorldPosition()[1], 0.01f);
        }
    }
    // Far above the screen the arrow stays under the top box.
    spotlight->SetPosition(-100.0f - parent[0], 5000.0f - parent[1], 0.0f);
    hud->UpdateIndicators(m_World);
    const float y = left->GetWorldPosition()[1];
    EXPECT_LT(y, 320.0f);
    EXPECT_GE(y, 0.0f);
    // Far below it, the arrow stands whole on the screen, not cut by the bottom corner.
    ASSERT_NE(nullptr, left->GetSheet());
    const float half = 0.5f * (left->GetBoundsMax()[1] - left->GetBoundsMin()[1]);
    ASSERT_LT(0.0f, half);
    spotlight->SetPosition(-100.0f - parent[0], -5000.0f - parent[1], 0.0f);
    hud->UpdateIndicators(m_World);
    EXPECT_GE(left->GetWorldPosition()[1], half - 0.01f);
}

namespace
{
/// A gallery target or a soy-milk pickup made by the World's game-object system, playing.
GameObject* MakeLevelObject(World* world, const TypeId& type, const char* definition, float x)
{
    AttributeMap map;
    SetAttribute(&map, KestStringRef("DefinitionPath"), definition);
    AttributeReader reader(&map);
    GameObject* object =
        world->GetGameObjectSystem().CreateGameObject(type, nullptr, x, 100.0f, 32, 32, &reader, false, false);
    if (object)
    {
        object->SetPosition(x, 100.0f);
        object->Play();
    }
    return object;
}
} // namespace

TEST_F(DabbetHunterHUDAidsTest, OnATargetLevelTheSpotlightPrefersAPlayingPickupToTheTargets)
{
    Write("Components/Common/Target/Duck/Definition.xml",
          "<Definition><DabbetHunterShootingGalleryTargetInfo><Params DirName='Duck' DisplayName='A duck'/>"
          "</DabbetHunterShootingGalleryTargetInfo></Definition>");
    Write("Objects/Milk.xml", "<Definition><LevelTimerModifierInfo><Params Time='5'/></LevelTimerModifierInfo>"
                              "</Definition>");
    m_Story->SetPlayMode(kPlayModeTargetsDefault);
    DabbetHunterHUD* hud = StartHunt(DabbetHunterHUD::kLightingSpotter, {});
    ASSERT_NE(nullptr, hud);
    GameObject* duck = MakeLevelObject(m_World, *DabbetHunterShootingGalleryTarget::StaticType(),
                                       "Components/Common/Target/Duck/Definition.xml", 300.0f);
    ASSERT_NE(nullptr, duck);
    ASSERT_EQ(kSceneNodePlaying, duck->GetState());
    const uint64_t before = KestRandom::GetState();
    Frames(1);
    EXPECT_EQ(duck, hud->GetSpotlightTarget());
    EXPECT_NE(before, KestRandom::GetState());  // one draw per pick

    // The target is shot away (paused): after the short wait of a target level a pickup wins.
    GameObject* milk = MakeLevelObject(m_World, *SoyMilkLevelTimerModifier::StaticType(), "Objects/Milk.xml", 200.0f);
    ASSERT_NE(nullptr, milk);
    ASSERT_EQ(kSceneNodePlaying, milk->GetState());
    duck->Pause();
    Frames(1);  // done: restart
    EXPECT_EQ(DabbetHunterHUD::kSpotlightRestart, hud->GetSpotlightState());
    duck->Play();
    ASSERT_TRUE(FramesUntilState(hud, DabbetHunterHUD::kSpotlightFollow, 6));  // 0.1 s
    EXPECT_EQ(milk, hud->GetSpotlightTarget());
}

TEST_F(DabbetHunterHUDAidsTest, OnATargetLevelTheArrowsPointToTheTargetsOnlyWhileNoneIsOnScreen)
{
    Write("Components/Common/Target/Duck/Definition.xml",
          "<Definition><DabbetHunterShootingGalleryTargetInfo><Params DirName='Duck' DisplayName='A duck'/>"
          "</DabbetHunterShootingGalleryTargetInfo></Definition>");
    m_Story->SetPlayMode(kPlayModeTargetsDabbet);
    DabbetHunterHUD* hud = StartHunt(DabbetHunterHUD::kLightingDay, {});
    ASSERT_NE(nullptr, hud);
    KestSpriteHandle* left = hud->GetLeftIndicator();
    KestSpriteHandle* right = hud->GetRightIndicator();
    ASSERT_TRUE(left && right);
    left->Play();
    right->Pause();
    // No target at all: the right arrow.
    hud->UpdateIndicators(m_World);
    EXPECT_EQ(kSceneNodePaused, left->GetState());
    EXPECT_EQ(kSceneNodePlaying, right->GetState());

    // A playing target on the screen: neither.
    GameObject* duck = MakeLevelObject(m_World, *DabbetHunterShootingGalleryTarget::StaticType(),
                                       "Components/Common/Target/Duck/Definition.xml", 300.0f);
    ASSERT_NE(nullptr, duck);
    ASSERT_EQ(0, duck->IsOffScreen());
    hud->UpdateIndicators(m_World);
    EXPECT_EQ(kSceneNodePaused, left->GetState());
    EXPECT_EQ(kSceneNodePaused, right->GetState());

    // A creature level shows no arrows of its own.
    m_Story->SetPlayMode(kPlayModeDefault);
    duck->Pause();
    right->Play();
    hud->UpdateIndicators(m_World);
    EXPECT_EQ(kSceneNodePlaying, right->GetState());
}
