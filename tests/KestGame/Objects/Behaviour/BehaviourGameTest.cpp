// The behaviour base in the running game: entering a behaviour switches the level HUD's
// analogue stick, resets the player's gesture thresholds from the settings and hangs the new
// scene graph's sprites in place of the old ones; under the "Joystick" control method the
// player's behaviours read the engine's joystick.

#include "KestGame/Manager/Game/HudTestGame.h"

#include "KestGame/Objects/Behaviour/Behaviour.h"
#include "KestGame/Objects/Input/AnalogueStick.h"
#include "KestGame/Objects/Input/GestureHandler.h"

#include "KestGame/Objects/ResourceManagers/ObjectTypeRegistration.h"

#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/IO/KestInput.h"
#include "KestEngine/Base/Misc/KestAttributeMap.h"
#include "KestEngine/Base/Misc/KestTimer.h"

namespace
{

/// A hardware joystick (an engine input device, not the on-screen pad) whose stick x the
/// test sets.
class HardwareJoystick : public KestJoystick
{
public:
    int GetButtonCount() override { return 10; }
    int GetAxisCount() override { return 2; }
    float GetAxis(int index) override { return index == 0 ? m_X : 0.0f; }

    float m_X = 0.0f;
};

/// A character whose shadow sprites ('shad') never count as its body: a hit on the shadow
/// misses it.
class ShadowedCharacter : public GameCharacter
{
public:
    int HasCollisionMask(KestSpriteHandle* sprite) override
    {
        static const TypeId kShadow('s', 'h', 'a', 'd');
        return sprite->GetName() == kShadow ? 0 : GameCharacter::HasCollisionMask(sprite);
    }
};

class BehaviourGameTest : public HudGameTest
{
protected:
    void BeforeTearDown() override
    {
        m_Engine->IO().m_Joystick = nullptr;
        HudGameTest::BeforeTearDown();
    }

    /// The hunter (able to turn, every sprite hit-tested) with "Swim" and "Fall".
    CharacterDefinition* LoadSwimmer()
    {
        CharacterDefinition* definition = LoadHunter("CanSwitchDirection=\"true\" HitDetectionMethod=\"Sprite\"");
        EXPECT_NE(nullptr, definition);
        if (!definition)
            return nullptr;
        definition->AddBehaviour(TypeName("Swim").id, "behaviourSwim", "Behaviours/Swim.xml", "", "", "", 0, 0.0f,
                                 0.0f);
        definition->AddBehaviour(TypeName("Fall").id, "behaviourFall", "Behaviours/Fall.xml", "", "", "", 0, 0.0f,
                                 0.0f);
        definition->AddBehaviour(TypeName("RunKnife").id, "behaviourRunKnife", "Behaviours/Knife.xml", "", "", "", 0,
                                 0.0f, 0.0f);
        return definition;
    }

    static KestSceneNode* Named(KestSceneNode* node, const TypeId& name)
    {
        node->m_bManaged = true;
        node->m_bHeapOwned = true;
        node->SetName(name);
        return node;
    }
};

}  // namespace

TEST_F(BehaviourGameTest, EnteringSwitchesTheHudStickResetsTheGesturesAndHangsTheNewSprites)
{
    InitHudWithStick();
    AnalogueStick* stick = m_Hud->GetAnalogueStick();
    CharacterDefinition* definition = LoadSwimmer();
    ASSERT_NE(nullptr, definition);
    // The swim behaviour draws its own 'main' > 'body' sprite.
    BehaviourDefinition* swim = definition->FindBehaviourEntry(TypeName("Swim").id)->GetVariants()[0];
    KestSceneNode* main = Named(new KestSceneNode(), TypeId('m', 'a', 'i', 'n'));
    main->SetParent(swim->GetSceneGraph());
    Named(new KestSpriteHandle(), TypeId('b', 'o', 'd', 'y'))->SetParent(main);
    swim->GetSceneGraph()->Pause();  // as a loaded prototype stands

    GameCharacter* hero = SpawnPlayer();
    ASSERT_NE(nullptr, hero);
    m_Game->RebuildControlMethods();
    ASSERT_EQ(1, m_Game->SetControlMethod(kControlVirtualPad, 0));
    GestureHandler* gestures = GetGameObjectServices()->GetGestureHandler(hero);
    ASSERT_NE(nullptr, gestures);
    gestures->SetThresholds(0.1f, 0.1f, -0.1f, 0.1f, 0.1f);
    m_Game->m_Settings.GestureUpThreshold = 0.8f;
    m_Game->m_Settings.GestureHoldTime = 0.7f;
    // A sprite of the graph the hero drew before.
    KestSceneNode* before = Named(new KestSceneNode(), TypeId('o', 'l', 'd', ' '));
    KestStrongRef<KestSceneNode> keepBefore(before);
    KestSpriteHandle* oldSprite = static_cast<KestSpriteHandle*>(Named(new KestSpriteHandle(), TypeId('b', 'o', 'd', 'y')));
    oldSprite->SetParent(before);
    hero->RebuildMaskedSprites(before);
    ASSERT_EQ(1u, hero->GetMaskedSprites().size());

    // Swimming steers with the pad's stick.
    hero->SwitchBehaviourNow(TypeName("Swim"));
    ASSERT_NE(nullptr, hero->GetCurrentBehaviour());
    EXPECT_TRUE(stick->IsEnabled());
    EXPECT_FLOAT_EQ(0.8f, gestures->UpThreshold);
    EXPECT_FLOAT_EQ(m_Game->m_Settings.GestureSidewaysThreshold, gestures->SidewaysThreshold);
    EXPECT_FLOAT_EQ(0.7f, gestures->HoldTime);
    // The swim graph's own body is hit-tested in place of the old sprite.
    ASSERT_EQ(1u, hero->GetMaskedSprites().size());
    KestSpriteHandle* swimmer = hero->GetMaskedSprites()[0].Get();
    EXPECT_NE(oldSprite, swimmer);
    ASSERT_NE(nullptr, swimmer);
    EXPECT_EQ(hero->GetSceneGraphRoot(), swimmer->GetParent()->GetParent());

    // Falling does not use the stick.
    hero->SwitchBehaviourNow(TypeName("Fall"));
    EXPECT_FALSE(stick->IsEnabled());
}

TEST_F(BehaviourGameTest, UnderTheJoystickMethodThePlayerReadsTheEnginesJoystick)
{
    ASSERT_NE(nullptr, LoadSwimmer());
    GameCharacter* hero = SpawnPlayer();
    ASSERT_NE(nullptr, hero);
    GameObjectServices* services = GetGameObjectServices();

    // No joystick plugged in: the method is not offered and the player has none.
    m_Game->RebuildControlMethods();
    EXPECT_EQ(0, m_Game->SetControlMethod(kControlJoystick, 0));

    HardwareJoystick joystick;
    m_Engine->IO().m_Joystick = &joystick;
    m_Game->RebuildControlMethods();
    ASSERT_EQ(1, m_Game->SetControlMethod(kControlJoystick, 0));
    EXPECT_EQ(&joystick, services->GetPlayerJoystick(hero));

    // Falling, the stick held left turns the player round.
    hero->SwitchBehaviourNow(TypeName("Fall"));
    behaviour* falling = hero->GetCurrentBehaviour();
    ASSERT_NE(nullptr, falling);
    ASSERT_EQ(1, hero->GetFacing());
    joystick.m_X = -1.0f;
    falling->Update(m_World);
    EXPECT_EQ(-1, hero->GetFacing());
}

TEST_F(BehaviourGameTest, TheKnifeRunTakesTheNearestLiveObjectOfTheWorld)
{
    static bool s_Registered = false;
    if (!s_Registered)
    {
        s_Registered = true;
        ASSERT_TRUE(RegisterManagedObjectType<KestTestCrate>());
    }
    WriteDefinition("Crate.xml", "");
    ASSERT_NE(nullptr, LoadSwimmer());
    GameCharacter* hero = SpawnPlayer();
    ASSERT_NE(nullptr, hero);
    AttributeMap map;
    SetAttribute(&map, KestStringRef("DefinitionPath"), "Crate.xml");
    AttributeReader reader(&map);
    GameObject* crate = m_World->GetGameObjectSystem().CreateGameObject(TypeId("tcrt"), nullptr, 60.0f, 0.0f, 20,
                                                                        30, &reader, false, false);
    ASSERT_NE(nullptr, crate);
    crate->Play();

    hero->SwitchBehaviourNow(TypeName("RunKnife"));
    ASSERT_NE(nullptr, hero->GetCurrentBehaviour());
    hero->GetCurrentBehaviour()->Update(m_World);
    EXPECT_EQ(crate, hero->GetTarget());
}

TEST_F(BehaviourGameTest, ABehaviourCountsItsTimeFromItsEntryAndKnowsTheSceneGraphItHung)
{
    CharacterDefinition* definition = LoadSwimmer();
    ASSERT_NE(nullptr, definition);
    // The swim behaviour has a scene graph of its own; the fall has none to play.
    BehaviourDefinition* swim = definition->FindBehaviourEntry(TypeName("Swim").id)->GetVariants()[0];
    Named(new KestSceneNode(), TypeId('m', 'a', 'i', 'n'))->SetParent(swim->GetSceneGraph());
    swim->GetSceneGraph()->Pause();
    GameCharacter* hero = SpawnPlayer();
    ASSERT_NE(nullptr, hero);
    KestTimer timer;
    timer.Update(0.1f);
    hero->BindTimer(&timer);

    hero->SwitchBehaviourNow(TypeName("Swim"));
    behaviour* swimming = hero->GetCurrentBehaviour();
    ASSERT_NE(nullptr, swimming);
    EXPECT_FLOAT_EQ(0.0f, swimming->GetTimeInBehaviour());
    ASSERT_NE(nullptr, swimming->GetSceneGraph());
    EXPECT_EQ(hero->GetSceneGraphRoot(), swimming->GetSceneGraph());
    EXPECT_EQ(hero, swimming->GetSceneGraph()->GetParent());
    EXPECT_NE(swim->GetSceneGraph(), swimming->GetSceneGraph());  // a copy of the definition's
    for (int frame = 0; frame < 3; ++frame)
        swimming->Update(m_World);
    EXPECT_NEAR(0.3f, swimming->GetTimeInBehaviour(), 1e-5f);

    // The next behaviour counts from its own entry; the graph the swim hung went with it.
    hero->SwitchBehaviourNow(TypeName("Fall"));
    behaviour* falling = hero->GetCurrentBehaviour();
    ASSERT_NE(nullptr, falling);
    EXPECT_FLOAT_EQ(0.0f, falling->GetTimeInBehaviour());
    EXPECT_EQ(nullptr, falling->GetSceneGraph());
    falling->Update(m_World);
    EXPECT_NEAR(0.1f, falling->GetTimeInBehaviour(), 1e-5f);
    hero->BindTimer(nullptr);
}

TEST_F(BehaviourGameTest, ACharactersOwnRuleKeepsItsShadowOutOfTheSpritesItsHitsAreTestedOn)
{
    CharacterDefinition* definition = LoadSwimmer();
    ASSERT_NE(nullptr, definition);
    BehaviourDefinition* swim = definition->FindBehaviourEntry(TypeName("Swim").id)->GetVariants()[0];
    KestSceneNode* main = Named(new KestSceneNode(), TypeId('m', 'a', 'i', 'n'));
    main->SetParent(swim->GetSceneGraph());
    Named(new KestSpriteHandle(), TypeId('b', 'o', 'd', 'y'))->SetParent(main);
    Named(new KestSpriteHandle(), TypeId('s', 'h', 'a', 'd'))->SetParent(main);
    swim->GetSceneGraph()->Pause();

    // The framework's rule takes every sprite of the graph; the character's own leaves the
    // shadow out.
    KestStrongRef<GameCharacter> plain(new GameCharacter());
    KestStrongRef<GameCharacter> shadowed(new ShadowedCharacter());
    const size_t expected[2] = {2u, 1u};
    GameCharacter* characters[2] = {plain.Get(), shadowed.Get()};
    for (int i = 0; i < 2; ++i)
    {
        GameCharacter* character = characters[i];
        character->m_bManaged = true;
        character->m_bHeapOwned = true;
        ASSERT_TRUE(character->Init("Deer", Vector2(0.0f, 0.0f), 0.0f, 1, definition, false, nullptr));
        character->SwitchBehaviourNow(TypeName("Swim"));
        ASSERT_EQ(expected[i], character->GetMaskedSprites().size()) << i;
        EXPECT_EQ(TypeId('b', 'o', 'd', 'y'), character->GetMaskedSprites()[0].Get()->GetName()) << i;
    }
}
