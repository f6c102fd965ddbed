// Emitters: the definition record, timing by rate, burst and distance, the emission angle's
// modes, the particle order, clipping against the world camera, the decal ray and the random
// stream their draws come from.

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Misc/KestEffectsRandom.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestGame/Systems/ParticleTestSupport.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
const float kFrame = 1.0f / 32.0f;  // exact in binary: 16 frames are 0.5 s

// Writes small definition files, runs emitters on them frame by frame and checks the particles
// made. m_Emitter holds one emitter at a time, the one started last; tests that need a particle
// list of their own write the file and make the emitter themselves.
class EmitterSystemTest : public ParticleSystemFixture
{
protected:
    void AfterSetUp() override
    {
        ParticleSystemFixture::AfterSetUp();
        // A life of 100 is far above the longest run here (40 frames, 1.25 s), so particles of A
        // and B do not run out while a test counts them.
        WriteParticle("Particles/A.xml", "<Life Time=\"100\"/>");
        WriteParticle("Particles/B.xml", "<Life Time=\"100\"/>");
    }
    void BeforeTearDown() override
    {
        // The emitter is let go before the base class takes down the managers it was loaded
        // through.
        m_Emitter.Reset();
        ParticleSystemFixture::BeforeTearDown();
    }

    /// An emitter of the definition's "EmitterInfo" content, at (x, y), started.
    EmitterHandle* Start(const std::string& info, float x = 100.0f, float y = 100.0f, bool play = true)
    {
        // Each call writes a path of its own (E0, E1, ...), so a definition loaded earlier in the
        // same test cannot answer for the new one.
        const std::string path = "Particles/Emitters/E" + std::to_string(m_Count++) + ".xml";
        Write(path, "<Definition><EmitterInfo><ParticleDefinitionList><Particle Filename=\"Particles/A.xml\"/>"
                    "</ParticleDefinitionList>" +
                        info + "</EmitterInfo></Definition>");
        EmitterHandle* emitter = new EmitterHandle();
        emitter->m_bManaged = true;
        emitter->m_bHeapOwned = true;
        // Replaces the emitter of the call before and drops the reference to it, so a pointer
        // returned earlier must not be used after the next Start.
        m_Emitter.Set(emitter);
        EXPECT_EQ(emitter->Load(path.c_str()), 1);
        emitter->SetPosition(x, y, 0.0f);
        if (play)
            emitter->Start();
        return emitter;
    }

    /// The emission angles of the particles made so far, in degrees.
    std::vector<float> Angles()
    {
        // Angles come in the order the particles were made. Rounding to whole degrees lets tests
        // compare with ==, and atan2 answers within -180 to 180, so a direction of 350 reads as
        // -10.
        std::vector<float> angles;
        for (ParticleHandle* particle : m_Particles.m_Made)
        {
            const Vector2 v = particle->GetParticleVelocity();
            angles.push_back(std::round(std::atan2(v.y, v.x) * 180.0f / 3.14159265f));
        }
        return angles;
    }

    KestStrongRef<EmitterHandle> m_Emitter;
    int m_Count = 0;
};

TEST_F(EmitterSystemTest, TheRecordReadsItsElementsAndSkipsRepeatedPaths)
{
    Write("Particles/Emitters/Read.xml",
          "<Definition><EmitterInfo><ParticleDefinitionList Mode=\"Randomize\" "
          "TerrainDecalOnParticleCreation=\"Scorch\"><Particle Filename=\"Particles/A.xml\"/>"
          "<Particle Filename=\"Particles/B.xml\"/><Particle Filename=\"Particles/A.xml\"/></ParticleDefinitionList>"
          "<Rotation Type=\"randomize\"><Rotation InitialRotDir=\"-3\" RotMax=\"30\"/></Rotation>"
          "<InitialVel Type=\"PingPong\"><Vel MinX=\"1\" MaxY=\"2\"/></InitialVel>"
          "<Burst Rate=\"0.5\"/></EmitterInfo></Definition>");
    EmitterResource* resource = m_Emitters.GetResource("tag", "Particles/Emitters/Read.xml");
    ASSERT_NE(resource, nullptr);
    const EmitterInfo& info = resource->GetInfo();
    // The file lists A, B and A again; the repeat is dropped and the first places are kept.
    EXPECT_EQ(info.m_ParticlePaths, (std::vector<std::string>{"Particles/A.xml", "Particles/B.xml"}));
    EXPECT_EQ(info.m_ParticleOrder, kEmitterOrderRandomize);
    EXPECT_TRUE(info.m_bHasTerrainDecal);
    EXPECT_EQ(info.m_RotationMode, kEmitterModeNone);  // names compare exactly
    // The file says -3, and the record holds -1.
    EXPECT_FLOAT_EQ(info.m_InitialRotDir, -1.0f);
    EXPECT_EQ(info.m_VelocityMode, kEmitterModePingPong);
    EXPECT_FLOAT_EQ(info.m_VelMax[1], 2.0f);
    EXPECT_FLOAT_EQ(info.m_Rate, 0.5f);
    // Defaults of what the file leaves out.
    EXPECT_TRUE(info.m_bDisableIfOffScreen);
    EXPECT_FLOAT_EQ(info.m_Radius, 60.0f);
    // The largest 32-bit int: a burst without BurstAmt has in effect no size limit, which the test
    // of the full particle system builds on.
    EXPECT_EQ(info.m_BurstAmt, 2147483647);
    EXPECT_FLOAT_EQ(info.m_DistPastParticleMin, 25.0f);
}

TEST_F(EmitterSystemTest, BurstsComeOnceTheRateHasGatheredDroppingTheRemainder)
{
    EmitterHandle* emitter = Start("<Burst Rate=\"0.5\" BurstAmt=\"3\"/>");
    // 15 frames gather 0.46875 s, short of the rate of 0.5; the 16th reaches exactly 0.5 and gives
    // the whole burst of 3. The gathering then starts again from zero, so the second burst needs
    // 16 more frames.
    for (int i = 0; i < 15; ++i)
        Step(kFrame);
    EXPECT_EQ(emitter->GetEmissionCount(), 0u);
    Step(kFrame);
    EXPECT_EQ(emitter->GetEmissionCount(), 3u);
    for (int i = 0; i < 15; ++i)
        Step(kFrame);
    EXPECT_EQ(emitter->GetEmissionCount(), 3u);
    Step(kFrame);
    EXPECT_EQ(emitter->GetEmissionCount(), 6u);

    // With "ForceCreationOnFirstUpdate" the first burst comes at once.
    EmitterHandle* forced = Start("<Life ForceCreationOnFirstUpdate=\"1\"/><Burst Rate=\"0.5\" BurstAmt=\"3\"/>");
    Step(kFrame);
    EXPECT_EQ(forced->GetEmissionCount(), 3u);
}

TEST_F(EmitterSystemTest, TheWorldsSlowMotionDoesNotSlowEmission)
{
    TimeScaleControl slow;
    slow.SetScale(0.25f);
    slow.SetAffectsTimer(3, true);
    // If emission followed this timer, the 16 frames would count as 0.125 s and give no burst. The
    // single burst shows that the full 0.5 s was counted.
    m_Engine->GetTimer(3)->AddControl(&slow);
    EmitterHandle* emitter = Start("<Burst Rate=\"0.5\" BurstAmt=\"1\"/>");
    for (int i = 0; i < 16; ++i)
        Step(kFrame);
    EXPECT_EQ(emitter->GetEmissionCount(), 1u);
    // The control is a local of this test, so the engine's timer must let go of it before it goes
    // out of scope.
    m_Engine->GetTimer(3)->RemoveControl(&slow);
}

TEST_F(EmitterSystemTest, TheParticleBudgetCutsTheLastBurstAndPauses)
{
    EmitterHandle* emitter = Start("<Life MaxParticles=\"10\"/><Burst BurstAmt=\"4\"/>");
    // Without a Rate each frame gives a burst of 4. The third has room for just 2 of the 10
    // allowed, and the emitter then pauses, so the fourth frame adds none.
    const unsigned expected[] = {4, 8, 10, 10};
    for (unsigned count : expected)
    {
        Step(kFrame);
        EXPECT_EQ(emitter->GetEmissionCount(), count);
    }
    EXPECT_NE(emitter->GetState(), kSceneNodePlaying);
    EXPECT_EQ(m_Particles.GetLiveObjects().GetCount(), 10u);
}

TEST_F(EmitterSystemTest, AFullParticleSystemEndsAnUnboundedBurst)
{
    // Fills all places but one, so that the emitter below can make a single particle before the
    // system refuses.
    for (size_t i = 0; i + 1 < ParticleManager::kMaxLiveParticles; ++i)
        ASSERT_NE(Make("Particles/A.xml"), nullptr);
    // Neither a burst size nor a budget: the burst stops at the first refused particle.
    EmitterHandle* emitter = Start("");
    Step(kFrame);
    EXPECT_EQ(emitter->GetEmissionCount(), 2u);  // one made, one refused (counted)
    // Being refused a particle ends the burst but does not pause the emitter, unlike a budget that
    // is used up.
    EXPECT_EQ(emitter->GetState(), kSceneNodePlaying);
}

TEST_F(EmitterSystemTest, TheEmissionAngleFollowsItsMode)
{
    // Each case gives the rotation element, the particles per burst, the frames to run and the
    // angles expected. ChangeDirOnBurst goes 0, 10, 20 in the first burst, then turns and goes 20,
    // 10, 0 in the second. PingPong cuts a step past a limit to the limit and turns there: 20 + 20
    // gives 30 and not 40, and 10 - 20 gives 0 and not -10. In the last case 350 + 20 wraps to 10,
    // and Angles reads the 350 as -10.
    struct Case
    {
        const char* rotation;
        int burst;
        int steps;
        std::vector<float> angles;
    } cases[] = {
        {"<Rotation Type=\"ChangeDirOnBurst\"><Rotation RotDelta=\"10\"/></Rotation>", 3, 2, {0, 10, 20, 20, 10, 0}},
        {"<Rotation Type=\"PingPong\"><Rotation RotMin=\"0\" RotMax=\"30\" RotDelta=\"20\"/></Rotation>", 1, 6,
         {0, 20, 30, 10, 0, 20}},
        {"<Rotation><Rotation StartRot=\"350\" RotDelta=\"20\"/></Rotation>", 1, 2, {-10, 10}},  // wraps at 360
    };
    for (const Case& c : cases)
    {
        // The live particles and the record of those made are both emptied, since Angles reads all
        // of m_Made and would otherwise mix in the case before.
        m_Particles.ClearInstances();
        m_Particles.m_Made.clear();
        // The velocity of 100 along x has an angle of 0 before rotation, so what Angles reads is
        // the emission angle alone.
        Start(std::string(c.rotation) + "<InitialVel><Vel MinX=\"100\"/></InitialVel><Burst BurstAmt=\"" +
              std::to_string(c.burst) + "\"/>");
        for (int i = 0; i < c.steps; ++i)
            Step(kFrame);
        EXPECT_EQ(Angles(), c.angles) << c.rotation;
    }
}

TEST_F(EmitterSystemTest, DistanceEmissionPlacesParticlesAtTheThresholdAlongTheMove)
{
    EmitterHandle* emitter =
        Start("<Burst BurstAmt=\"1\" DistanceGeneratedParticle=\"1\" DistToGenerateParticle=\"25\"/>", 0.0f, 100.0f);
    Step(kFrame);  // no reference yet: the rate gives the first particle
    ASSERT_EQ(m_Particles.m_Made.size(), 1u);
    Step(kFrame);
    EXPECT_EQ(m_Particles.m_Made.size(), 1u);  // not moved

    // The move of 60 spans two thresholds of 25, yet a frame makes one particle: this step puts it
    // at x = 25, the next at x = 50, and the 10 left over are too few for a third. Each new
    // particle becomes the point the distance is measured from, not the emitter's own position.
    emitter->SetPosition(60.0f, 100.0f, 0.0f);
    Step(kFrame);
    ASSERT_EQ(m_Particles.m_Made.size(), 2u);
    EXPECT_NEAR(m_Particles.m_Made[1]->GetPosition()[0], 25.0f, 1e-3f);
    EXPECT_NEAR(m_Particles.m_Made[1]->GetPosition()[1], 100.0f, 1e-3f);
    Step(kFrame);  // measured from that particle: 35 away
    ASSERT_EQ(m_Particles.m_Made.size(), 3u);
    EXPECT_NEAR(m_Particles.m_Made[2]->GetPosition()[0], 50.0f, 1e-3f);
    Step(kFrame);  // 10 away
    EXPECT_EQ(m_Particles.m_Made.size(), 3u);
}

TEST_F(EmitterSystemTest, SequentialOrderStartsWithTheSecondDefinition)
{
    // Start lists a single particle definition, so this test writes a file with two and builds the
    // emitter by hand.
    Write("Particles/Emitters/Two.xml",
          "<Definition><EmitterInfo><ParticleDefinitionList><Particle Filename=\"Particles/A.xml\"/>"
          "<Particle Filename=\"Particles/B.xml\"/></ParticleDefinitionList><Burst BurstAmt=\"3\"/>"
          "</EmitterInfo></Definition>");
    KestStrongRef<EmitterHandle> emitter(new EmitterHandle());
    emitter->m_bManaged = true;
    emitter->m_bHeapOwned = true;
    ASSERT_EQ(emitter->Load("Particles/Emitters/Two.xml"), 1);
    emitter->SetPosition(100.0f, 100.0f, 0.0f);
    emitter->Start();
    Step(kFrame);
    std::vector<std::string> names;
    for (ParticleHandle* particle : m_Particles.m_Made)
        names.push_back(particle->GetResource()->GetName());
    // The order moves on before it picks: from the first entry to B, round to A, then B again.
    EXPECT_EQ(names, (std::vector<std::string>{"Particles/B.xml", "Particles/A.xml", "Particles/B.xml"}));
}

TEST_F(EmitterSystemTest, OffScreenEmittersPauseOrEmitAsTheirClippingSays)
{
    EmitterHandle* away = Start("<Burst BurstAmt=\"1\"/>", 100.0f, 100.0f);
    Step(kFrame);
    EXPECT_TRUE(away->HasReference());
    away->SetPosition(5000.0f, 100.0f, 0.0f);
    Step(kFrame);
    EXPECT_NE(away->GetState(), kSceneNodePlaying);
    // The pause also drops the reference, the point that distance emission measures from, and the
    // count shows that the off-screen frame emitted nothing.
    EXPECT_FALSE(away->HasReference());
    EXPECT_EQ(away->GetEmissionCount(), 1u);

    // The opposite setting: on screen this emitter keeps playing but makes nothing, and it emits
    // once it has left the view.
    EmitterHandle* hidden =
        Start("<Clipping DisableIfOffScreen=\"0\" OffScreenCreationOnly=\"1\"/><Burst BurstAmt=\"1\"/>");
    Step(kFrame);
    EXPECT_EQ(hidden->GetEmissionCount(), 0u);
    hidden->SetPosition(5000.0f, 100.0f, 0.0f);
    Step(kFrame);
    EXPECT_EQ(hidden->GetEmissionCount(), 1u);
    EXPECT_EQ(hidden->GetState(), kSceneNodePlaying);
}

TEST_F(EmitterSystemTest, ATerrainDecalCastsARayStraightDownFromTheEmitter)
{
    Write("Particles/Emitters/Decal.xml",
          "<Definition><EmitterInfo><ParticleDefinitionList TerrainDecalOnParticleCreation=\"Scorch\">"
          "<Particle Filename=\"Particles/A.xml\"/></ParticleDefinitionList><Burst BurstAmt=\"2\"/>"
          "</EmitterInfo></Definition>");
    KestStrongRef<EmitterHandle> emitter(new EmitterHandle());
    emitter->m_bManaged = true;
    emitter->m_bHeapOwned = true;
    ASSERT_EQ(emitter->Load("Particles/Emitters/Decal.xml"), 1);
    emitter->SetPosition(120.0f, 200.0f, 0.0f);
    emitter->Start();
    Step(kFrame);
    EXPECT_EQ(m_Services.m_RayCasts, 0);  // no World: no ray

    alignas(16) static char s_WorldStandIn[16];
    // Only the address matters here: with a World that is not null the emitter casts its rays, and
    // m_Services counts them and keeps the last start and direction.
    m_Services.m_World = reinterpret_cast<World*>(s_WorldStandIn);
    // The first burst has already passed without a ray, so the emitter is started again for a
    // second burst of 2, and the count of 2 belongs to that burst alone.
    emitter->Start();
    Step(kFrame);
    EXPECT_EQ(m_Services.m_RayCasts, 2);  // one per particle
    EXPECT_FLOAT_EQ(m_Services.m_RayFrom.x, 120.0f);
    EXPECT_FLOAT_EQ(m_Services.m_RayFrom.y, 200.0f);
    EXPECT_FLOAT_EQ(m_Services.m_RayDelta.y, -10000.0f);
    // The bytes above are not a real World, so the pointer goes back to null before the fixture is
    // taken down.
    m_Services.m_World = nullptr;
}

TEST_F(EmitterSystemTest, ResettingThePrototypesRestartsTheirCount)
{
    Write("Particles/Emitters/Listed.xml", "<Definition><EmitterInfo/></Definition>");
    // LoadEmitterList takes no path, so the list has to be written under this name for it to be
    // found.
    Write("Particles/Emitters/Emitters.xml",
          "<EmitterList><EmitterDefinition Path=\"Particles/Emitters/Listed.xml\"/></EmitterList>");
    ASSERT_TRUE(m_Emitters.LoadEmitterList());
    ASSERT_EQ(m_Emitters.GetPrototypeCount(), 1);
    m_Emitters.ResetEmitters();
    // Held to the end of the test, as the prototype is reached through the list the lock guards.
    // ResetEmitters runs before it is taken, and the ASSERT on the count makes sure that Begin has
    // an entry to give.
    KestScopedLock lock(m_Emitters.GetPrototypes().GetLock());
    EmitterHandle* prototype = static_cast<EmitterHandle*>(m_Emitters.GetPrototypes().Begin().Get());
    EXPECT_EQ(prototype->GetEmissionCount(), 0u);
    EXPECT_NE(prototype->GetState(), kSceneNodePlaying);  // bound emitters wait for their owner
}

TEST_F(EmitterSystemTest, EffectsDrawOnlyFromTheirOwnStreamSoPlayDrawsTheSameWithOrWithoutThem)
{
    // Every draw an emitter and its particles can make: binding, bursts, the particles' resets,
    // their force and retro tint on every update.
    WriteParticle("Particles/Random.xml",
                  "<Life Randomize=\"1\" MinTime=\"0.2\" MaxTime=\"0.4\"/>"
                  "<Rotation RandomizeRotationDelta=\"1\" RandomizeRotationDeltaDirection=\"1\" "
                  "RotationDeltaMin=\"10\" RotationDeltaMax=\"90\" Randomize=\"1\" InitialMax=\"360\"/>"
                  "<ScaleInitial Randomize=\"1\" MinX=\"0.5\" MinY=\"0.5\" MaxX=\"2\" MaxY=\"2\"/>"
                  "<ForceModifier RandomizeForce=\"1\" MaxX=\"5\" MaxY=\"5\" RandomizeTime=\"1\" "
                  "ForceModifierTimeMin=\"0.01\" ForceModifierTimeMax=\"0.05\" ResetAtTimeComplete=\"1\"/>",
                  "UseRetroTintOnInit=\"1\" UseRetroTintOnUpdate=\"1\"");
    // Turns on the random choice in each group the emitter has: particle order, budget, life,
    // rate, burst size, angle, velocity and offset. A draw from the wrong generator in one of them
    // would show in the checks below.
    Write("Particles/Emitters/Random.xml",
          "<Definition><EmitterInfo><ParticleDefinitionList Mode=\"Randomize\">"
          "<Particle Filename=\"Particles/Random.xml\"/><Particle Filename=\"Particles/A.xml\"/>"
          "</ParticleDefinitionList><Life MaxParticlesMin=\"20\" MaxParticlesMax=\"40\" Randomize=\"1\" "
          "MinTime=\"5\" MaxTime=\"9\"/><Burst RandomizeRate=\"1\" RateMin=\"0.03\" RateMax=\"0.1\" "
          "RandomizeBurst=\"1\" BurstAmtMin=\"1\" BurstAmtMax=\"4\"/>"
          "<Rotation Type=\"Randomize\"><Rotation RotMin=\"-30\" RotMax=\"30\"/></Rotation>"
          "<InitialVel Type=\"Randomize\"><Vel MinX=\"-50\" MaxX=\"50\" MinY=\"20\" MaxY=\"110\"/></InitialVel>"
          "<OffsetType Type=\"Randomize\"><Offset MinX=\"-40\" MaxX=\"40\" MaxY=\"50\"/></OffsetType>"
          "</EmitterInfo></Definition>");

    // What the emitter made and what play's generators answer next, from one effects seed.
    struct Run
    {
        // The lives identify a run: particles of Random.xml draw theirs between 0.2 and 0.4, so
        // another sequence of draws gives another list.
        std::vector<float> lives;
        int nextRand = 0;
        uint32_t nextShared = 0;
    };
    // Seeds all three generators before Load, because binding the definition already draws. The
    // two play generators get the same seed in each run; only the effects seed differs.
    auto run = [&](uint64_t effectsSeed) {
        KestEffectsRandom::Seed(effectsSeed);
        std::srand(11);
        KestRandom::Seed(0x5EED5EEDull);
        m_Particles.ClearInstances();
        m_Particles.m_Made.clear();
        KestStrongRef<EmitterHandle> emitter(new EmitterHandle());
        emitter->m_bManaged = true;
        emitter->m_bHeapOwned = true;
        EXPECT_EQ(emitter->Load("Particles/Emitters/Random.xml"), 1);
        emitter->SetPosition(100.0f, 100.0f, 0.0f);
        emitter->Start();
        for (int i = 0; i < 40; ++i)
            Step(kFrame);
        Run out;
        for (ParticleHandle* particle : m_Particles.m_Made)
            out.lives.push_back(particle->GetLife());
        // One draw from each play generator after the effects have run: had they taken even a
        // single number, this would be a later one in the sequence.
        out.nextRand = std::rand();
        out.nextShared = KestRandom::Next();
        return out;
    };
    // The answers to compare with: the same two seeds and the first draw of each, with no emitter
    // in between.
    std::srand(11);
    const int expectedRand = std::rand();
    KestRandom::Seed(0x5EED5EEDull);
    const uint32_t expectedShared = KestRandom::Next();

    const Run first = run(3);
    // Enough particles for the comparisons to mean something; two empty lists would also be equal.
    ASSERT_GE(first.lives.size(), 10u);
    EXPECT_EQ(first.nextRand, expectedRand) << "the emitter drew from the C library's generator";
    EXPECT_EQ(first.nextShared, expectedShared) << "the emitter drew from the engine's shared generator";
    // The effects' own seed decides what they look like, and nothing else does.
    EXPECT_EQ(run(3).lives, first.lives);
    // A different effects seed must change the lives, which shows that they are drawn from that
    // stream and are not fixed.
    EXPECT_NE(run(4).lives, first.lives);
}
} // namespace
