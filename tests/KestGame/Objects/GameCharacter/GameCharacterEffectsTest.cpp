// Character effects: the instances built from the definition's lists, emitters and scene
// nodes played and paused by name, the pickup magnets, slam dust, snorkel bubbles and the
// one-shot mesh animation.

#include "KestGame/Objects/GameCharacter/CharacterTestSupport.h"

#include "KestEngine/Base/Misc/KestTimer.h"

#include "Support/KestGameObjectTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

const char kDir[] = "Character/Hero/";
// One child, "glow", is enough for the tests below: they pause and replay that child through
// GetChild(0), and the costume test counts exactly one child in its copy.
const char kSceneGraph[] = "<KestXMLNodeFile Version=\"1\"><scnn Name=\"glow\"/></KestXMLNodeFile>";

/// A character whose mesh container stands in for the real one and records its animations.
class MeshCharacter : public GameCharacter
{
public:
    using GameCharacter::UpdateMeshContainer;
    // The node gets both flags before the strong reference takes it, the same order used for the
    // characters built by hand. Calling this after a first PlayOneShotAnimation lets a test
    // compare the cases without and with a container.
    void GiveMeshContainer()
    {
        KestNode* container = new KestNode();
        container->m_bManaged = true;
        container->m_bHeapOwned = true;
        m_MeshContainer.Set(container);
    }
    // The base version is not called, so no mesh or animation data has to exist. A name and its
    // restart flag are pushed together and share one index in the two vectors.
    void PlayMeshAnimation(const char* name, bool restart) override
    {
        m_Played.push_back(name);
        m_Restarts.push_back(restart);
    }
    std::vector<std::string> m_Played;
    std::vector<bool> m_Restarts;
};

class GameCharacterEffectsTest : public KestGameObjectFixture
{
protected:
    void AfterSetUp() override
    {
        KestGameObjectFixture::AfterSetUp();
        m_Scene.reset(new CharacterWorldFixture(0.0f));
    }
    // The scene goes before the fixture's own teardown, mirroring AfterSetUp, where it is built
    // after the base set-up has run.
    void BeforeTearDown() override { m_Scene.reset(); }

    /// A definition read from files: a body with the named fixtures, and the lists given.
    CharacterDefinition* LoadDefinition(const std::string& lists, const std::string& params = std::string())
    {
        // The category bits are passed to every circle, locators included. The three magnet
        // circles differ in size and name, so a test can tell which level was switched; the two
        // locators mirror each other at x 30 and -30.
        const std::string sensor = "<CategoryBits><Bit Type='PickupMagnetVolume'/></CategoryBits>";
        const std::string body = BoxEntity("BodyBox", 40.0f, 80.0f, CharacterFilter()) +
                                 CircleEntity("PickupMagnetVolume", 50.0f, 0.0f, 0.0f, sensor) +
                                 CircleEntity("PickupMagnetVolumeLevel2", 100.0f, 0.0f, 0.0f, sensor) +
                                 CircleEntity("PickupMagnetVolumeLevel3", 150.0f, 0.0f, 0.0f, sensor) +
                                 CircleEntity("RightSnorkelBubbleLocator", 2.0f, 30.0f, 20.0f, sensor) +
                                 CircleEntity("LeftSnorkelBubbleLocator", 2.0f, -30.0f, 20.0f, sensor);
        // The two arguments land in different places: params is spliced into the opening Params
        // tag and must be written as attributes, while lists follows the Physics element and must
        // be whole elements. Files are written before Load, which reads them from kDir.
        Write(std::string(kDir) + "Definition.xml", "<Definition><Params DefaultHealth='30' " + params + "><Physics><Body>" + body +
                                                        "</Body></Physics>" + lists + "</Params></Definition>");
        Write(std::string(kDir) + "Behaviours.xml", "<Behaviours/>");
        Write(std::string(kDir) + "Glow.xml", kSceneGraph);
        CharacterDefinition* definition = new CharacterDefinition();
        // This is EXPECT and not ASSERT because a fatal gtest assertion returns without a value
        // and cannot be used in a function that returns a pointer.
        EXPECT_TRUE(definition->Load("Hero", "The Hero", kDir));
        definition->LoadResources();
        return definition;
    }

    std::unique_ptr<CharacterWorldFixture> m_Scene;
};

} // namespace

TEST_F(GameCharacterEffectsTest, InstancesAreBuiltAndPlayedByName)
{
    // The names and flags cover the branches tested later: three emitters that count as explosions
    // and one, Dust, that does not; a node with IgnoreDisabledOnEnable, one with neither flag, and
    // one that opts out of pausing on a behaviour change. Halo and Shield leave
    // DisableOnBehaviourChange unset.
    CharacterDefinition* definition = LoadDefinition(
        "<Emitter><Resource Identifier='Explode' Path='Fx/Explode.xml'/>"
        "<Resource Identifier='ExplodeSmoke' Path='Fx/Smoke.xml'/><Resource Identifier='Explosion' Path='Fx/Boom.xml'/>"
        "<Resource Identifier='Dust' Path='Fx/Dust.xml'/></Emitter>"
        "<SceneNode><Resource Identifier='Halo' Path='Character/Hero/Glow.xml' IgnoreDisabledOnEnable='1'/>"
        "<Resource Identifier='Shield' Path='Character/Hero/Glow.xml'/>"
        "<Resource Identifier='Aura' Path='Character/Hero/Glow.xml' DisableOnBehaviourChange='false'/></SceneNode>");
    TestCharacter* character = m_Scene->MakeCharacter(definition, 0.0f, 100.0f);

    ASSERT_EQ(4u, character->GetEmitterInstances().size());
    EXPECT_EQ(4u, m_Scene->m_Services.m_EmitterPaths.size());
    ASSERT_EQ(3u, character->GetSceneNodeResources().size());
    KestSceneNode* halo = character->FindSceneNodeResource("Halo");
    KestSceneNode* shield = character->FindSceneNodeResource("Shield");
    KestSceneNode* aura = character->FindSceneNodeResource("Aura");
    ASSERT_TRUE(halo && shield && aura);
    EXPECT_EQ(character, halo->GetParent());
    // A fresh instance is paused yet visible, so being hidden is not how an idle node is told
    // apart; the tests have to look at the state.
    EXPECT_EQ(kSceneNodePaused, halo->GetState());
    EXPECT_TRUE(halo->IsVisible());
    // The instance must be a node of the character's own. If it were the definition's node,
    // pausing it for one character would pause it for another built from the same definition.
    EXPECT_NE(&definition->GetSceneNodeResources().begin()->second->m_Node, halo);
    EXPECT_EQ(nullptr, character->FindSceneNodeResource("Missing"));
    EXPECT_FALSE(character->PlayEmitter("Missing", true));

    // Emitters start at the character; the explosions survive a sparing pause.
    const char* emitters[4] = {"Explode", "ExplodeSmoke", "Explosion", "Dust"};
    for (const char* name : emitters)
        EXPECT_TRUE(character->PlayEmitter(name, false)) << name;
    EXPECT_FLOAT_EQ(100.0f, character->FindEmitter("Dust")->GetPosition()[1]);
    EXPECT_FALSE(character->IsDeathFinished());  // the explosions still run
    // True spares the explosions, false a few lines below pauses them too. IsDeathFinished follows
    // from this: it turns true once the last explosion is no longer playing.
    character->PauseEmitters(true);
    EXPECT_EQ(kSceneNodePaused, character->FindEmitter("Dust")->GetState());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(kSceneNodePlaying, character->FindEmitter(emitters[i])->GetState()) << emitters[i];
    character->PauseEmitters(false);
    EXPECT_EQ(kSceneNodePaused, character->FindEmitter("Explode")->GetState());
    EXPECT_TRUE(character->IsDeathFinished());

    // A playing node restarts only with IgnoreDisabledOnEnable: its paused child plays again.
    for (KestSceneNode* node : {halo, shield})
    {
        // Pausing the child under a playing parent leaves a mark: if the later play request
        // restarts the node, the child runs again, and if the request is ignored because the node
        // already plays, the child stays paused.
        node->Play();
        node->GetChild(0)->Pause();
    }
    character->PlaySceneNodeResource("Halo");
    character->PlaySceneNodeResource("Shield");
    EXPECT_EQ(kSceneNodePlaying, halo->GetChild(0)->GetState());
    EXPECT_EQ(kSceneNodePaused, shield->GetChild(0)->GetState());
    EXPECT_EQ(kSceneNodePlaying, shield->GetState());

    // Only the marked nodes pause on a behaviour change.
    aura->Play();
    character->PauseSceneNodeResources(true);
    EXPECT_EQ(kSceneNodePaused, halo->GetState());
    EXPECT_EQ(kSceneNodePlaying, aura->GetState());
    character->PauseSceneNodeResources(false);
    EXPECT_EQ(kSceneNodePaused, aura->GetState());
}

TEST_F(GameCharacterEffectsTest, MagnetVolumesFollowTheBestMagnet)
{
    CharacterDefinition* definition = LoadDefinition("");
    TestCharacter* character = m_Scene->MakeCharacter(definition, 0.0f, 100.0f, "Hero", true);
    m_Scene->Activate(character, 0.0f, 100.0f);
    KestPhysicsBaseBody* body = character->GetBodyNode();
    // The fixture is looked up by name id on every call, so the lambda reads the group index as
    // UpdatePickupMagnets last left it.
    auto group = [&](const char* name) { return body->FindNamedFixture(TypeName(name).id)->GetGroupIndex(); };

    struct Case
    {
        // The expected indices are 0 for the one volume in use and -1 for the others. The first
        // two cases also hold the plain PeanutMagnet, which must lose to the better item: Mega
        // selects level 3, Super level 2. The empty case runs last and shows that the volume left
        // on by the previous case is switched off again.
        std::vector<std::string> items;
        int base, level2, level3;
    } cases[] = {
        {{"MegaPeanutMagnet", "PeanutMagnet"}, -1, -1, 0},
        {{"SuperPeanutMagnet", "PeanutMagnet"}, -1, 0, -1},
        {{"PeanutMagnet"}, 0, -1, -1},
        {{}, -1, -1, -1},
    };
    m_Scene->m_Services.m_bInventory = true;
    for (const Case& c : cases)
    {
        // Items of the previous case must go first, or the better magnet would still win: a
        // leftover MegaPeanutMagnet would keep level 3 active throughout.
        m_Scene->m_Services.m_Items.clear();
        for (const std::string& item : c.items)
            m_Scene->m_Services.m_Items[item] = std::make_pair(1, 1);
        character->UpdatePickupMagnets();
        SCOPED_TRACE(c.items.empty() ? std::string("none") : c.items[0]);
        EXPECT_EQ(c.base, group("PickupMagnetVolume"));
        EXPECT_EQ(c.level2, group("PickupMagnetVolumeLevel2"));
        EXPECT_EQ(c.level3, group("PickupMagnetVolumeLevel3"));
    }
}

TEST_F(GameCharacterEffectsTest, SlamDustNeedsGroundAndACountedSmash)
{
    CharacterDefinition* definition = LoadDefinition("");
    TestCharacter* character = m_Scene->MakeCharacter(definition, 0.0f, 100.0f, "Hero", true);
    std::vector<std::string>& particles = m_Scene->m_Services.m_Particles;

    // Off the ground all three dust calls must stay silent, so the particle list is still empty
    // when the grounded part begins and its indices start at 0.
    character->SetGrounded(false);
    character->SpawnSlamDust();
    character->SpawnJumpDust();
    character->SpawnLandDust();
    EXPECT_TRUE(particles.empty());

    character->SetGrounded(true);
    m_Scene->m_Services.m_bInventory = true;
    // A MegaSmash entry with zeros still hides the SuperSmash below it: the first slam gives the
    // plain impact dust. Once the entry is erased the second slam gives the super dust, and with a
    // counted MegaSmash the third gives the mega dust.
    m_Scene->m_Services.m_Items["MegaSmash"] = std::make_pair(0, 0);
    m_Scene->m_Services.m_Items["SuperSmash"] = std::make_pair(2, 1);
    character->SpawnSlamDust();
    m_Scene->m_Services.m_Items.erase("MegaSmash");
    character->SpawnSlamDust();
    m_Scene->m_Services.m_Items["MegaSmash"] = std::make_pair(1, 1);
    character->SpawnSlamDust();
    character->SpawnJumpDust();
    ASSERT_EQ(4u, particles.size());
    EXPECT_EQ("Particles/PlayerDownwardSlam/ImpactDustParticle.xml", particles[0]);
    EXPECT_EQ("Particles/PlayerDownwardSlam/SuperSmashDustParticle.xml", particles[1]);
    EXPECT_EQ("Particles/PlayerDownwardSlam/MegaSmashDustParticle.xml", particles[2]);
    EXPECT_EQ("Particles/FootDustJump/Particle.xml", particles[3]);
    // The jump dust rises at the rear foot: the left edge at the feet while facing right.
    const Vector2 bottomLeft = character->GetBottomLeft();
    EXPECT_FLOAT_EQ(bottomLeft.x, m_Scene->m_Services.m_ParticlePositions[3].x);
    EXPECT_FLOAT_EQ(100.0f + bottomLeft.y, m_Scene->m_Services.m_ParticlePositions[3].y);
}

TEST_F(GameCharacterEffectsTest, SnorkelBubblesFollowSpeedAndFacing)
{
    CharacterDefinition* definition =
        LoadDefinition("<Emitter><Resource Identifier='SnorkelBubbles' Path='Fx/Bubbles.xml'/></Emitter>");
    TestCharacter* character = m_Scene->MakeCharacter(definition, 0.0f, 100.0f);
    m_Scene->Activate(character, 0.0f, 100.0f);
    EmitterHandle* bubbles = character->FindEmitter("SnorkelBubbles");
    ASSERT_NE(nullptr, bubbles);
    // 1.0 lies outside the range of intervals the update produces, so finding it unchanged shows
    // that the call left a stopped emitter alone.
    bubbles->SetEmissionInterval(1.0f);
    character->UpdateSnorkelBubbles();
    EXPECT_FLOAT_EQ(1.0f, bubbles->GetEmissionInterval());  // not playing: untouched

    ASSERT_TRUE(character->PlayEmitter("SnorkelBubbles", true));
    // The interval falls linearly from 0.35 at speed 15 to 0.1 at speed 200 and is held at those
    // ends outside the range. 107.5 is halfway, (107.5 - 15) / 185 = 0.5, which gives 0.35 - 0.5 *
    // 0.25 = 0.225.
    const struct
    {
        float speed;
        float interval;
    } cases[] = {{0.0f, 0.35f}, {15.0f, 0.35f}, {107.5f, 0.225f}, {200.0f, 0.1f}, {900.0f, 0.1f}};
    for (const auto& c : cases)
    {
        character->SetVelocity(Vector2(c.speed, 0.0f), false, false);
        character->UpdateSnorkelBubbles();
        EXPECT_NEAR(c.interval, bubbles->GetEmissionInterval(), 1e-3f) << c.speed;
    }
    // Facing right uses the right locator's offset, (30, 20); turning round moves the bubbles to
    // the left one at x -30. The new facing takes effect at the next UpdateSnorkelBubbles.
    EXPECT_FLOAT_EQ(30.0f, bubbles->GetPosition()[0]);
    EXPECT_FLOAT_EQ(20.0f, bubbles->GetPosition()[1]);
    character->SetFacing(-1);
    character->UpdateSnorkelBubbles();
    EXPECT_FLOAT_EQ(-30.0f, bubbles->GetPosition()[0]);
}

TEST_F(GameCharacterEffectsTest, OneShotAnimationGivesWayToRestAfterItsTime)
{
    KestStrongRef<MeshCharacter> character(new MeshCharacter());
    character->m_bManaged = true;
    character->m_bHeapOwned = true;
    // The timer is declared after the character and is therefore destroyed first, which is why the
    // test ends by binding a null timer.
    KestTimer timer;
    character->BindTimer(&timer);

    character->PlayOneShotAnimation("Wave", 0.5f);
    EXPECT_TRUE(character->m_Played.empty());  // no mesh container: nothing

    character->GiveMeshContainer();
    // Both names are set so that the outcome shows the order of preference: after the one-shot the
    // rest animation is chosen, not the idle one.
    character->SetRestAnimationName("Rest");
    character->SetIdleAnimationName("Idle");
    character->PlayOneShotAnimation("Wave", 0.5f);
    ASSERT_EQ(1u, character->m_Played.size());
    EXPECT_EQ("Wave", character->m_Played[0]);
    EXPECT_TRUE(character->m_Restarts[0]);

    timer.Update(0.25f);
    character->UpdateMeshContainer();
    EXPECT_STREQ("Wave", character->GetCurrentAnimationName());
    // The two steps add up to exactly 0.5, so the animation ends when its time is reached, not
    // only when it is passed. The one-shot name is cleared, and a count of two shows that the
    // halfway update did not start "Wave" again.
    timer.Update(0.25f);
    character->UpdateMeshContainer();
    EXPECT_STREQ("Rest", character->GetCurrentAnimationName());
    EXPECT_STREQ("", character->GetOneShotAnimationName());
    ASSERT_EQ(2u, character->m_Played.size());
    EXPECT_EQ("Rest", character->m_Played[1]);
    character->BindTimer(nullptr);
}

TEST_F(GameCharacterEffectsTest, OverlayDrawingLastsOneFrame)
{
    CharacterDefinition* definition = LoadDefinition("");
    TestCharacter* character = m_Scene->MakeCharacter(definition, 0.0f, 100.0f);
    KestPrimitiveHandle* overlay = character->GetOverlayPrimitive();
    Primitive line;
    overlay->AddPrimitive(line);
    // Adding the primitive may already have marked the geometry dirty. Clearing the flag here
    // means the later check can only be met by what Update does.
    overlay->ClearGeometryDirty();
    ASSERT_EQ(1, overlay->GetNumPrimitives());
    ASSERT_TRUE(character->Update(m_Scene->m_Services.FindWorldState()));
    EXPECT_EQ(0, overlay->GetNumPrimitives());
    EXPECT_TRUE(overlay->IsGeometryDirty());
    EXPECT_FLOAT_EQ(-1.0f, overlay->GetBoundsMin()[0]);
    EXPECT_FLOAT_EQ(1.0f, overlay->GetBoundsMax()[1]);
}

TEST_F(GameCharacterEffectsTest, CostumeIsACopyAtTheFeetPlayedOnRespawn)
{
    CharacterDefinition* bare = LoadDefinition("");
    EXPECT_EQ(nullptr, m_Scene->MakeCharacter(bare, 0.0f, 100.0f)->GetCostume());  // nothing loaded

    // This writes the same files again with the costume attributes; the bare definition was loaded
    // before that and is not affected. The list argument stays empty because the costume comes
    // from attributes.
    CharacterDefinition* definition =
        LoadDefinition("", "MeshSceneGraphPath='Character/Hero/Glow.xml' OffsetSpriteToFootPos='1'");
    TestCharacter* character = m_Scene->MakeCharacter(definition, 0.0f, 100.0f);
    KestSceneNode* costume = character->GetCostume();
    ASSERT_NE(nullptr, costume);
    EXPECT_NE(definition->GetMeshSceneGraph(), costume);
    EXPECT_EQ(character, costume->GetParent());
    EXPECT_EQ(1, costume->GetChildCount());
    EXPECT_EQ(kSceneNodePaused, costume->GetState());
    EXPECT_FLOAT_EQ(character->GetBottomLeft().y, costume->GetPosition()[1]);

    // Construction alone leaves the costume paused. Respawn starts it and Deactivate pauses it
    // again, so the test follows the state through both calls.
    character->Respawn(0.0f, 100.0f, 1, TypeName("Idle"), 0);
    EXPECT_EQ(kSceneNodePlaying, costume->GetState());
    character->Deactivate(false);
    EXPECT_EQ(kSceneNodePaused, costume->GetState());
}
