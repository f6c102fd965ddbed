// Particles: the definition record, colour and scale over the life, life and clipping,
// motion, creation and placement, depth groups and the live set.

#include "KestEngine/Base/Resources/KestResourceTracker.h"
#include "KestGame/Systems/ParticleTestSupport.h"
#include "KestEngine/Base/Graphics/KestFont.h"
#include "Support/KestTestLog.h"

#include <gtest/gtest.h>

#include <box2d/box2d.h>
#include <tinyxml.h>

#include <vector>

namespace
{
// Follows particles from their XML record through binding, stepping and expiry to their removal
// from the live set. The fixture's helpers write a definition, create a particle from it and
// advance time, and the tests then read the particle's colour, motion, state and nodes. Expected
// values are worked out by hand from the attributes in the XML. Created particles are owned by the
// manager, so the raw pointers used here stay good only until a flush or a clearing removes them.
class ParticleSystemTest : public ParticleSystemFixture
{
protected:
    /// A record read from the "ParticleInfo" content.
    static void ReadInfo(ParticleInfo* info, const std::string& content)
    {
        TiXmlDocument document;
        // Read expects the Definition element and looks for ParticleInfo inside it, so the content
        // is wrapped in both.
        document.Parse(("<Definition><ParticleInfo>" + content + "</ParticleInfo></Definition>").c_str());
        // A fatal assertion needs a void function, hence the record as an out parameter. A failure
        // leaves this helper and not the calling test.
        ASSERT_EQ(info->Read(document.FirstChildElement("Definition")), 1);
    }
};

TEST_F(ParticleSystemTest, TimeTriplesAreCompletedAndClampedAfterReading)
{
    ParticleInfo info;
    // The life has no maximum, so it takes the time of 2, and the time is then raised to the
    // minimum of 3. The force has no minimum, so it takes the time of 1, and the time stays there
    // despite the maximum of 0.5. When the bounds cross, the lower one wins.
    ReadInfo(&info, "<Life Time=\"2\" MinTime=\"3\"/>"
                    "<ForceModifier ForceModifierTime=\"1\" ForceModifierTimeMax=\"0.5\"/>");
    EXPECT_FLOAT_EQ(info.m_MinTime, 3.0f);
    EXPECT_FLOAT_EQ(info.m_MaxTime, 2.0f);
    EXPECT_FLOAT_EQ(info.m_Time, 3.0f);
    EXPECT_FLOAT_EQ(info.m_ForceModifierTimeMin, 1.0f);
    EXPECT_FLOAT_EQ(info.m_ForceModifierTimeMax, 0.5f);
    EXPECT_FLOAT_EQ(info.m_ForceModifierTime, 1.0f);

    // Without the element the record keeps its defaults and the read answers 0.
    ParticleInfo empty;
    TiXmlDocument document;
    document.Parse("<Definition/>");
    // Read is given a Definition without a ParticleInfo child.
    EXPECT_EQ(empty.Read(document.FirstChildElement("Definition")), 0);
    EXPECT_EQ(empty.m_AdjustZValueID, -1);
    EXPECT_EQ(empty.m_AdjustZValueMin, 26);
    EXPECT_FLOAT_EQ(empty.m_ParticleGravityScale, 1.0f);
}

TEST_F(ParticleSystemTest, TransitionNodeTypesComeFromTheLerpTable)
{
    ParticleInfo info;
    // Four ways to give the type: a known name, an unknown one, a known one in the wrong case and
    // none at all. The last three fall back to Lerp, and a colour channel that is left out reads
    // 1.
    ReadInfo(&info, "<TransitionNodes><Node TintTransitionType=\"Snap\" R=\"0.5\"/>"
                    "<Node TintTransitionType=\"Bounce\" Time=\"0.5\"/><Node TintTransitionType=\"snap\"/>"
                    "<Node/></TransitionNodes>");
    ASSERT_EQ(info.m_TransitionNodes.size(), 4u);
    EXPECT_EQ(info.m_TransitionNodes[0].m_Type, kTintTransitionSnap);
    EXPECT_FLOAT_EQ(info.m_TransitionNodes[0].m_R, 0.5f);
    EXPECT_EQ(info.m_TransitionNodes[1].m_Type, kTintTransitionLerp);
    EXPECT_FLOAT_EQ(info.m_TransitionNodes[1].m_Time, 0.5f);
    EXPECT_EQ(info.m_TransitionNodes[2].m_Type, kTintTransitionLerp);  // names compare exactly
    EXPECT_FLOAT_EQ(info.m_TransitionNodes[3].m_G, 1.0f);
    // A second read replaces the list.
    ReadInfo(&info, "<TransitionNodes><Node/></TransitionNodes>");
    EXPECT_EQ(info.m_TransitionNodes.size(), 1u);
}

TEST_F(ParticleSystemTest, DrawsComeFromTheSeededEffectsStream)
{
    WriteParticle("Particles/Random.xml", "<Life Randomize=\"1\" MinTime=\"1\" MaxTime=\"3\"/>");
    // The draws happen while the particle is being made, so the seed has to be set before Make.
    KestEffectsRandom::Seed(7);
    ParticleHandle* first = Make("Particles/Random.xml");
    ASSERT_NE(first, nullptr);
    // Binding resets twice (the refresh's own reset, then the particle's); the life is the
    // first draw of the last reset.
    KestEffectsRandom::Seed(7);
    // Throws away the draw of the first reset, so that the next value is the one the second reset
    // used for the life.
    KestEffectsRandom::Next();
    const float expected = SystemLerp(1.0f, 3.0f, KestEffectsRandom::NextFloat());
    EXPECT_FLOAT_EQ(first->GetLife(), expected);
    EXPECT_GE(first->GetLife(), 1.0f);
    EXPECT_LT(first->GetLife(), 3.0f);
}

TEST_F(ParticleSystemTest, TransitionNodesShapeTheColour)
{
    // The type on the first node governs the stretch from time 0 to 0.5. The second and third
    // nodes name no type.
    const std::string nodes = "<TransitionNodes>"
                              "<Node TintTransitionType=\"%s\" R=\"0\" G=\"0\" B=\"0\" A=\"1\" Time=\"0\"/>"
                              "<Node R=\"1\" G=\"0.5\" B=\"0\" A=\"0.5\" Time=\"0.5\"/>"
                              "<Node R=\"0\" G=\"0\" B=\"1\" A=\"0\" Time=\"1\"/></TransitionNodes>";
    // With a TintTime of 1 the age is also the position on the node line. At 0.25 the first
    // stretch is half done, so Lerp gives red 0.5, green 0.25 and alpha 1 - 0.5 * 0.5 = 0.75. Snap
    // shows the second node's colour throughout that stretch, at 0.25 as well as at 0.45.
    struct Case
    {
        const char* type;
        float step;
        float r, g, alpha;
    } cases[] = {
        {"Lerp", 0.25f, 0.5f, 0.25f, 0.75f},  // halfway between nodes 0 and 1
        {"Snap", 0.25f, 1.0f, 0.5f, 0.5f},    // node 1's colour below 0.5
        {"Snap", 0.45f, 1.0f, 0.5f, 0.5f},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        std::string content = nodes;
        content.replace(content.find("%s"), 2, c.type);
        // Every case gets a path of its own and so a definition of its own.
        const std::string path = "Particles/Tint" + std::to_string(index++) + ".xml";
        // The life of 4 is well past the longest step, so expiry plays no part in the colour.
        WriteParticle(path, "<Life Time=\"4\"/><TintDest TintTime=\"1\"/>" + content);
        ParticleHandle* particle = Make(path.c_str());
        ASSERT_NE(particle, nullptr);
        Step(c.step);
        EXPECT_NEAR(particle->GetColour()[0], c.r, 1e-5f) << c.type << " " << c.step;
        EXPECT_NEAR(particle->GetColour()[1], c.g, 1e-5f) << c.type << " " << c.step;
        // Alpha becomes the opacity of 'main'.
        ASSERT_NE(particle->GetMainNode(), nullptr);
        EXPECT_NEAR(particle->GetMainNode()->GetOpacity(), c.alpha, 1e-5f) << c.type;
        // Empties the live set before the next case; the particle pointer must not be used after
        // this.
        m_Particles.ClearInstances();
    }
}

TEST_F(ParticleSystemTest, AShortTintTimeRunsPastTheDestination)
{
    // The tint runs on age divided by TintTime, not on the share of life. At age 0.25 that gives
    // 0.5 and a red of 0.5. At age 1 it gives 2, so red goes to 2 and alpha to 1 + 2 * (0.5 - 1) =
    // 0, while the particle itself lives on to 3.
    WriteParticle("Particles/Fade.xml", "<Life Time=\"3\"/><TintInitial R=\"0\" A=\"1\"/>"
                                        "<TintDest R=\"1\" A=\"0.5\" TintTime=\"0.5\"/>");
    ParticleHandle* particle = Make("Particles/Fade.xml");
    ASSERT_NE(particle, nullptr);
    Step(0.25f);
    EXPECT_NEAR(particle->GetColour()[0], 0.5f, 1e-5f);
    Step(0.75f);
    EXPECT_NEAR(particle->GetColour()[0], 2.0f, 1e-5f);  // t = 2, not clamped
    EXPECT_NEAR(particle->GetColour()[3], 0.0f, 1e-5f);
}

TEST_F(ParticleSystemTest, AnExpiredParticlePlaysItsDestructionAndFinishes)
{
    WriteParticle("Particles/Short.xml", "<Life Time=\"0.2\"/>", "", "Graphs/WithDest.xml");
    ParticleHandle* particle = Make("Particles/Short.xml");
    ASSERT_NE(particle, nullptr);
    // Both nodes are borrowed from the particle and are read again only while it is still alive.
    KestSceneNode* main = particle->GetMainNode();
    KestSceneNode* destruction = particle->GetDestructionNode();
    ASSERT_NE(main, nullptr);
    ASSERT_NE(destruction, nullptr);
    EXPECT_EQ(main->GetState(), kSceneNodePlaying);

    Step(0.1f);
    EXPECT_FALSE(particle->IsExpired());
    // Brings the age to 0.25, past the life of 0.2. The same step pauses 'main' and goes on to
    // 'dest'.
    Step(0.15f);
    EXPECT_TRUE(particle->IsExpired());
    EXPECT_EQ(main->GetState(), kSceneNodePaused);
    // An empty 'dest' has finished at once: the particle is done and paused.
    EXPECT_TRUE(particle->IsFinished());
    EXPECT_NE(particle->GetState(), kSceneNodePlaying);

    // Taken before the flush, because the raw pointer dangles once the manager has dropped the
    // particle.
    KestWeakRef<ParticleHandle> watch(particle);
    EXPECT_EQ(m_Particles.FlushDead(), 1);
    EXPECT_EQ(m_Particles.GetLiveObjects().GetCount(), 0u);
    EXPECT_EQ(watch.Get(), nullptr);
}

TEST_F(ParticleSystemTest, AnimationDeterminedLifeWithoutASpriteNeverEnds)
{
    // AnimDetermined puts the sprite's animation in charge of the end, so the life time of 0.1 is
    // not used. With no sprite there is nothing to end it, and after 20 steps of 0.5 the particle
    // is 10 seconds old and still alive.
    WriteParticle("Particles/Anim.xml", "<Life Time=\"0.1\" AnimDetermined=\"1\"/>");
    ParticleHandle* particle = Make("Particles/Anim.xml");
    ASSERT_NE(particle, nullptr);
    for (int i = 0; i < 20; ++i)
        Step(0.5f);
    EXPECT_FALSE(particle->IsExpired());
    EXPECT_NEAR(particle->GetAge(), 10.0f, 1e-3f);
}

TEST_F(ParticleSystemTest, ClipFlagsExpireParticlesOutsideTheViewOrTheWorld)
{
    // The world reaches from -50 to 2000 across, wider than the screen on the left. A particle at
    // -40 is therefore left of the screen's edge but still inside the world.
    m_Services.m_bHasWorldBounds = true;
    m_Services.m_WorldLeft = -50.0f;
    m_Services.m_WorldRight = 2000.0f;
    // Each flag watches one edge only: a particle far to the left survives the bottom flag, and
    // one far below survives the left flag. A particle has to be wholly outside, since one that
    // overlaps the edge is kept. The liquid flag does nothing without a contact, however far away
    // the particle is.
    struct Case
    {
        const char* flag;
        Vector2 at;
        bool expired;
    } cases[] = {
        {"ClipIfOffScreenBottom", Vector2(100.0f, -100.0f), true},
        {"ClipIfOffScreenBottom", Vector2(100.0f, 2.0f), false},  // overlaps the bottom edge
        {"ClipIfOffScreenBottom", Vector2(-100.0f, 100.0f), false},
        {"ClipIfOffScreenLeft", Vector2(-100.0f, 100.0f), true},
        {"ClipIfOffScreenLeft", Vector2(100.0f, -100.0f), false},
        {"ClipIfOutsideWorldBoundsLeft", Vector2(-100.0f, 100.0f), true},
        {"ClipIfOutsideWorldBoundsLeft", Vector2(-40.0f, 100.0f), false},
        {"ClipIfOutsideWorldBoundsRight", Vector2(2100.0f, 100.0f), true},
        {"ClipIfOutsideWorldBoundsRight", Vector2(1990.0f, 100.0f), false},
        {"DestroyOnLiquidContact", Vector2(-5000.0f, -5000.0f), false},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        const std::string path = "Particles/Clip" + std::to_string(index++) + ".xml";
        // A life of 10 outlasts the steps of all the cases together, so any expiry seen here comes
        // from clipping.
        WriteParticle(path, std::string("<Life Time=\"10\" ") + c.flag + "=\"1\"/>");
        ParticleHandle* particle = Make(path.c_str(), c.at);
        ASSERT_NE(particle, nullptr);
        Step(0.1f);
        EXPECT_EQ(particle->IsExpired(), c.expired) << c.flag << " at " << c.at.x << ", " << c.at.y;
    }
}

TEST_F(ParticleSystemTest, OffScreenAParticleAgesAndMovesButItsNodeStays)
{
    m_Services.m_bUseCameraForScreen = true;
    WriteParticle("Particles/Mover.xml", "<Life Time=\"10\"/>");
    ParticleHandle* particle = Make("Particles/Mover.xml", Vector2(1000.0f, 100.0f), Vector2(10.0f, 0.0f));
    ASSERT_NE(particle, nullptr);
    Step(0.5f);
    EXPECT_FALSE(particle->IsOnScreen());
    // The particle keeps its own position apart from the node's. It advances by 10 * 0.5 = 5 even
    // off screen, while the node stays where it was created.
    EXPECT_NEAR(particle->GetParticlePosition()[0], 1005.0f, 1e-3f);
    EXPECT_NEAR(particle->GetPosition()[0], 1000.0f, 1e-3f);
    EXPECT_NEAR(particle->GetAge(), 0.5f, 1e-5f);

    // The counterpart in view: here the node is moved along with the particle, from 100 to 105.
    ParticleHandle* seen = Make("Particles/Mover.xml", Vector2(100.0f, 100.0f), Vector2(10.0f, 0.0f));
    Step(0.5f);
    EXPECT_TRUE(seen->IsOnScreen());
    EXPECT_NEAR(seen->GetPosition()[0], 105.0f, 1e-3f);
}

TEST_F(ParticleSystemTest, GravityAccelerationAndForceMoveAParticleWithoutABody)
{
    WriteParticle("Particles/Fall.xml", "<Life Time=\"10\"/><Physics GravityAffected=\"1\" GravityScale=\"2\"/>");
    ParticleHandle* falling = Make("Particles/Fall.xml");
    ASSERT_NE(falling, nullptr);
    Step(0.1f);
    // A scale of 2 over 0.1 seconds gives -170, which is 850 units per second squared at a scale
    // of 1. The sign shows that y grows upwards.
    EXPECT_NEAR(falling->GetParticleVelocity().y, -170.0f, 1e-3f);
    // The velocity is updated before the position, so the first step already moves by -170 * 0.1 =
    // -17. In the other order the particle would still be at 100.
    EXPECT_NEAR(falling->GetParticlePosition()[1], 100.0f - 17.0f, 1e-3f);

    // The force applies until its end age; with "ResetAtTimeComplete" it is drawn again then.
    WriteParticle("Particles/Push.xml", "<Life Time=\"10\"/><ForceModifier X=\"100\" ForceModifierTime=\"0.5\" "
                                        "ResetAtTimeComplete=\"1\"/>");
    ParticleHandle* pushed = Make("Particles/Push.xml");
    ASSERT_NE(pushed, nullptr);
    // The end is kept as an age: 0 at creation plus the force time of 0.5.
    EXPECT_FLOAT_EQ(pushed->GetForceEndAge(), 0.5f);
    Step(0.25f);
    EXPECT_NEAR(pushed->GetParticleVelocity().x, 25.0f, 1e-3f);
    // The age reaches the end age of 0.5 here. This step draws the force again and moves the end
    // to 1.0 but adds no velocity, so the gain of 100 * 0.25 = 25 resumes only with the next step.
    Step(0.25f);
    EXPECT_NEAR(pushed->GetParticleVelocity().x, 25.0f, 1e-3f);  // redrawn, not applied
    EXPECT_FLOAT_EQ(pushed->GetForceEndAge(), 1.0f);
    Step(0.25f);
    EXPECT_NEAR(pushed->GetParticleVelocity().x, 50.0f, 1e-3f);
}

TEST_F(ParticleSystemTest, DestroyOnContactRefusesTheFirstContactAndExpires)
{
    WriteParticle("Particles/Hit.xml", "<Life Time=\"10\" DestroyOnContact=\"1\"/>");
    WriteParticle("Particles/Pass.xml", "<Life Time=\"10\"/>");
    ParticleHandle* hit = Make("Particles/Hit.xml");
    ParticleHandle* pass = Make("Particles/Pass.xml");
    ASSERT_NE(hit, nullptr);
    // The result 0 refuses the contact and 1 lets it through. The callback marks the particle as
    // expired itself, so no step is needed in between.
    EXPECT_EQ(hit->OnPreSolve(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(hit->IsExpired());
    EXPECT_EQ(pass->OnPreSolve(nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_FALSE(pass->IsExpired());
}

TEST_F(ParticleSystemTest, ParticlesOfAnEmitterThatParentsThemBecomeItsChildren)
{
    Write("Particles/Emitters/Parent.xml",
          "<Definition><EmitterInfo><Burst ParentParticleToEmitter=\"1\"/></EmitterInfo></Definition>");
    KestStrongRef<EmitterHandle> emitter(new EmitterHandle());
    emitter->m_bManaged = true;
    emitter->m_bHeapOwned = true;
    ASSERT_EQ(emitter->Load("Particles/Emitters/Parent.xml"), 1);
    // The emitter has to be in place before the particle is made, since the particle's position is
    // converted to the emitter's space on creation.
    emitter->SetPosition(50.0f, 60.0f, 0.0f);
    WriteParticle("Particles/Child.xml", "<Life Time=\"10\"/>");
    ParticleHandle* particle = CreateParticle(m_Particles, "Particles/Child.xml", Vector2(80.0f, 100.0f),
                                              Vector2(0.0f, 0.0f), Vector2(0.0f, 0.0f), 0.0f, emitter.Get(), nullptr)
                                   .Get();
    ASSERT_NE(particle, nullptr);
    EXPECT_EQ(particle->GetParent(), emitter.Get());
    // The particle was asked for at (80, 100) and the emitter stands at (50, 60), so the position
    // relative to the parent is (30, 40).
    EXPECT_FLOAT_EQ(particle->GetPosition()[0], 30.0f);
    EXPECT_FLOAT_EQ(particle->GetPosition()[1], 40.0f);
    EXPECT_EQ(particle->GetEmitter(), emitter.Get());

    // ClearInstances takes the particles out of their parents before dropping them.
    m_Particles.ClearInstances();
    // What may remain is the emitter's own scene graph root, if its definition gave it one; the
    // particle must be gone.
    EXPECT_EQ(emitter->GetChildCount(), emitter->GetSceneGraphRoot() ? 1 : 0);
}

TEST_F(ParticleSystemTest, AGivenSceneGraphReplacesTheDefinitionsGraph)
{
    WriteParticle("Particles/Score.xml", "<Life Time=\"10\"/>");
    KestStrongRef<KestSceneNode> graph(new KestSceneNode());
    graph->m_bManaged = true;
    graph->m_bHeapOwned = true;
    ASSERT_EQ(graph->LoadXml("Graphs/WithDest.xml"), 1);
    ParticleHandle* particle = CreateParticle(m_Particles, "Particles/Score.xml", Vector2(0.0f, 0.0f),
                                              Vector2(0.0f, 0.0f), Vector2(0.0f, 0.0f), 0.0f, nullptr, graph.Get())
                                   .Get();
    ASSERT_NE(particle, nullptr);
    KestSceneNode* root = particle->GetSceneGraphRoot();
    ASSERT_NE(root, nullptr);
    // The particle works on a copy, so the caller's graph keeps its own state and can be used
    // again.
    EXPECT_NE(root, graph.Get());
    EXPECT_EQ(root->GetParent(), particle);
    EXPECT_NE(particle->GetDestructionNode(), nullptr);  // found in the copy
    EXPECT_EQ(particle->GetChildCount(), 1);             // the definition's graph left
}

TEST_F(ParticleSystemTest, DepthGroupsCycleFromLeftToRight)
{
    WriteParticle("Particles/Grouped.xml", "<Life Time=\"10\"/>", "AdjustZValueID=\"3\"");
    const float xs[] = {50.0f, 10.0f, 40.0f, 20.0f, 30.0f};
    std::vector<ParticleHandle*> particles;
    for (float x : xs)
        particles.push_back(Make("Particles/Grouped.xml", Vector2(x, 0.0f)));
    // The values stand in creation order, beside xs. Sorted by x they read 26 at 10, 27 at 20, 28
    // at 30, 29 at 40 and 26 again at 50: the depth climbs from left to right and wraps after
    // four.
    const float expected[] = {26.0f, 26.0f, 29.0f, 27.0f, 28.0f};  // by x: 10, 20, 30, 40, 50
    // Compared only once all five exist, because a particle's depth depends on its place among the
    // whole group.
    for (size_t i = 0; i < particles.size(); ++i)
    {
        ASSERT_NE(particles[i], nullptr);
        EXPECT_FLOAT_EQ(particles[i]->GetPosition()[2], expected[i]) << "x " << xs[i];
    }
}

TEST_F(ParticleSystemTest, TheLiveSetHoldsAtMost1024Particles)
{
    WriteParticle("Particles/Many.xml", "<Life Time=\"10\"/>");
    for (size_t i = 0; i < ParticleManager::kMaxLiveParticles; ++i)
        ASSERT_NE(Make("Particles/Many.xml"), nullptr) << i;
    // The refusal answers null and leaves the set at its limit; no older particle is pushed out to
    // make room.
    EXPECT_EQ(Make("Particles/Many.xml"), nullptr);
    EXPECT_EQ(m_Particles.GetLiveObjects().GetCount(), 1024u);
}

TEST_F(ParticleSystemTest, AParticleThatCannotBindLeavesTheLiveSetAtOnce)
{
    GetResourceTracker()->SetLoadingEnabled(false);
    // The object enters the live set before it is bound, so a failed bind has to take it out
    // again, or it would hold a slot.
    EXPECT_EQ(Make("Particles/Any.xml"), nullptr);
    EXPECT_EQ(m_Particles.GetLiveObjects().GetCount(), 0u);
    // The checks above do not stop the test, so loading is switched on again even when one of them
    // fails.
    GetResourceTracker()->SetLoadingEnabled(true);
}

TEST_F(ParticleSystemTest, ParticlesLoadFromTheListAndFromNodeFiles)
{
    WriteParticle("Particles/Listed.xml", "<Life Time=\"1\"/>");
    Write("Particles/Particles.xml", "<ParticleList><ParticleDefinition Path=\"Particles/Listed.xml\"/>"
                                     "</ParticleList>");
    EXPECT_TRUE(m_Particles.LoadParticleList());
    EXPECT_EQ(m_Particles.GetPrototypeCount(), 1);

    KestTestLog log;
    Write("Particles/Broken.xml", "<Nothing/>");
    // The file exists and parses but has the wrong root. That counts as a failure and is logged
    // with the name of the element that was expected.
    EXPECT_FALSE(m_Particles.ReadListFile({"Particles/Broken.xml", "ParticleList", "ParticleDefinition",
                                           "ParticleList", "tag"}));
    EXPECT_TRUE(log.Contains("Could not find 'ParticleList' node in XML!"));
}
} // namespace

namespace
{
TEST_F(ParticleSystemTest, BindingFindsTheSpriteAndThePausedText)
{
    // Start and destination colours are the same, so the colour does not depend on age and can be
    // checked without a step.
    WriteParticle("Particles/Sprite.xml", "<Life Time=\"10\"/><TintInitial R=\"0.25\" G=\"0.5\" A=\"0.75\"/>"
                                          "<TintDest R=\"0.25\" G=\"0.5\" A=\"0.75\"/>");
    ParticleHandle* particle = Make("Particles/Sprite.xml");
    ASSERT_NE(particle, nullptr);
    // The definition's own graph holds no sprite, so the one found later can only be the node
    // added below.
    EXPECT_EQ(particle->GetSprite(), nullptr);
    KestSceneNode* main = particle->GetMainNode();
    ASSERT_NE(main, nullptr);
    KestSpriteHandle* sprite = new KestSpriteHandle();
    sprite->m_bManaged = true;
    sprite->m_bHeapOwned = true;
    sprite->SetName(TypeId('b', 'o', 'd', 'y'));
    // The parent takes over the node from here on, so the test keeps a plain pointer and deletes
    // nothing.
    sprite->SetParent(main);
    KestFontHandle* text = new KestFontHandle();
    text->m_bManaged = true;
    text->m_bHeapOwned = true;
    text->SetName(TypeId('t', 'e', 'x', 't'));
    text->SetParent(main);
    // Started on purpose, so that the pause made by the binding can be seen.
    text->Play();
    // The sprite and text were added after Make had bound the graph, so the search has to be run
    // again to find them. It also turns off culling on the sprite.
    particle->BindSceneGraph();
    ASSERT_EQ(particle->GetSprite(), sprite);
    EXPECT_FALSE(sprite->IsCullEnabled());
    EXPECT_EQ(particle->GetTextNode(), text);
    EXPECT_NE(text->GetState(), kSceneNodePlaying);
    // The colour's RGB tints the sprite, which keeps its own tint alpha; the alpha is the opacity of 'main'.
    sprite->SetTintColour(1.0f, 1.0f, 1.0f, 0.5f);
    particle->UpdateColour();
    EXPECT_FLOAT_EQ(sprite->GetTintColour()[0], 0.25f);
    EXPECT_FLOAT_EQ(sprite->GetTintColour()[1], 0.5f);
    EXPECT_FLOAT_EQ(sprite->GetTintColour()[3], 0.5f);
    EXPECT_FLOAT_EQ(main->GetOpacity(), 0.75f);
    // Without a sheet the reference size is the object's dimensions.
    EXPECT_FLOAT_EQ(particle->GetReferenceSize().x, float(particle->GetDimensionsW()));
}
} // namespace

namespace
{
TEST_F(ParticleSystemTest, ABodyParticlesVelocityIsScaledToMetresAndTheWorldsTime)
{
    WriteParticle("Particles/Body.xml", "<Life Time=\"10\"/><Rotation Delta=\"90\"/>");
    ParticleHandle* particle = Make("Particles/Body.xml");
    ASSERT_NE(particle, nullptr);
    // Without gravity and without a world step, the body's velocity is exactly what SetVelocity
    // gave it.
    b2World world(b2Vec2(0.0f, 0.0f));
    ASSERT_NE(particle->GetBodyNode()->CreateBody("test", particle, &world, 0.0f, 0.0f, 0.0f), nullptr);
    b2Body* body = particle->GetBox2DBody();
    ASSERT_NE(body, nullptr);
    // 300 units become 10 metres, a ratio of 30 to 1. The result is then divided by the time
    // factor, so at half speed the body gets 20 and still covers the intended distance. A factor
    // of 0 gives no motion at all, where a plain division would have no finite result.
    struct Case
    {
        float factor;
        b2Vec2 expected;
    } cases[] = {{1.0f, b2Vec2(10.0f, 2.0f)}, {0.5f, b2Vec2(20.0f, 4.0f)}, {0.0f, b2Vec2(0.0f, 0.0f)}};
    for (const Case& c : cases)
    {
        // The factor is read when the velocity is set, so it has to be changed first.
        m_Services.m_TimeFactor = c.factor;
        particle->SetVelocity(Vector2(300.0f, 60.0f));
        EXPECT_NEAR(body->GetLinearVelocity().x, c.expected.x, 1e-4f) << c.factor;
        EXPECT_NEAR(body->GetLinearVelocity().y, c.expected.y, 1e-4f) << c.factor;
        // The spin of 90 degrees per second becomes pi / 2 radians and, unlike the linear
        // velocity, is not scaled by the time factor.
        EXPECT_NEAR(body->GetAngularVelocity(), 3.14159265f / 2.0f, 1e-4f);
    }
    // The world is a local and goes away at the end of the test, while the particle lives on in
    // the manager. The body must be destroyed first, or the particle would be left pointing into a
    // dead world.
    particle->GetBodyNode()->DestroyBox2DBody();
}
} // namespace
