// Finished projectiles and particles are kept by their manager and taken up again by the next
// of their kind: a reused one flies, strikes and shows its graph exactly as a new one, the
// launch allocates nothing beyond the definition's lookup, and clearing the manager frees the
// kept ones. A floating number (a particle whose graph holds a text node) is kept too and
// shows its own new text. The program counts
// allocations (tests/Support/KestCountingNew.h).

#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestGame/Systems/ProjectileSystem.h"
#include "KestGame/Systems/Particle/ParticleHandle.h"

#include "KestGame/Systems/WeaponTestSupport.h"

#include <gtest/gtest.h>
#include "tests/Support/KestCountingNew.h"

#include <string>

namespace
{
const Vector2 kPoolZero(0.0f, 0.0f);

/// The graph of the pooled shots: 'main' with a child moved off its place, and 'dest'.
const char kPoolShotGraph[] = "<KestXMLNodeFile Version=\"1\"><scnn Name=\"main\"><scnn Name=\"wing\" posx=\"3\"/>"
                              "</scnn><scnn Name=\"dest\"/></KestXMLNodeFile>";

/// A shot definition with the graph above; with a body (a small circle hitting plain objects)
/// when asked.
std::string PoolShotText(bool body)
{
    const std::string physics = body ? "<Physics><Body><Entity Type='Circle' Radius='2' Density='1'><CategoryBits>"
                                       "<Bit Type='Projectile'/></CategoryBits><MaskBits><Bit Type='GameObjectHandle'/>"
                                       "</MaskBits></Entity></Body></Physics>"
                                     : "";
    return "<Definition><ComponentInfo><Params SceneGraphPath='Graphs/PoolShot.xml'/></ComponentInfo>" + physics +
           "<ProjectileInfo Name='Pooled'><Range Distance='100000'/><Explosion DamageIssueAmount='7'/>"
           "</ProjectileInfo></Definition>";
}

/// What a shot shows and does after its steps.
struct ShotState
{
    float x, y, vx, vy;
    int32_t damage, phase, bounces, hits;
    bool struck;
    int mainState, destState, wingState;
    float wingX;
    GameObject* owner;
};

/// Graphics that bind every text node to one font (glyphs 32..126, advancing 6), as the
/// renderer shares a font among its handles, so a kept copy and its prototype share it.
class PoolFontGraphics : public KestTestGraphics
{
public:
    PoolFontGraphics() : m_Font(new KestFontResource())
    {
        m_Font->m_bManaged = true;
        m_Font->m_bHeapOwned = true;
        std::string text = "<font><info face=\"Mono\" size=\"10\" bold=\"0\" italic=\"0\" unicode=\"0\" "
                           "stretchH=\"100\" smooth=\"0\" aa=\"0\" padding=\"0,0,0,0\" spacing=\"0,0\" outline=\"0\"/>"
                           "<common lineHeight=\"10\" base=\"8\" scaleW=\"64\" scaleH=\"64\" pages=\"1\" "
                           "packed=\"0\" alphaChnl=\"0\" redChnl=\"0\" greenChnl=\"0\" blueChnl=\"0\"/>"
                           "<pages><page id=\"0\" file=\"m.png\"/></pages><chars count=\"95\">";
        for (int code = 32; code < 127; ++code)
            text += "<char id=\"" + std::to_string(code) + "\" x=\"" + std::to_string(code % 10 * 6) + "\" y=\"" +
                    std::to_string(code / 10 * 6 % 60) +
                    "\" width=\"6\" height=\"8\" xoffset=\"0\" yoffset=\"1\" xadvance=\"6\" page=\"0\" chnl=\"15\"/>";
        text += "</chars></font>";
        KestFontInfo& info = m_Font->GetInfo();
        EXPECT_TRUE(ParseFontDescription(text.data(), text.size(), "", info));
        info.scale = 1.0f;
        info.invScale = 1.0f;
        m_Font->SetLoadState(kResourceLoadReady);
    }
    int CreateFont(const char* tag, const char* name, ResourceContainer* handle) override
    {
        (void)name;
        return m_Font->Bind(handle, tag);
    }
    KestStrongRef<KestFontResource> m_Font;
};

/// A floating number's graph: 'main' holding the scaled, centred text whose only line is
/// empty until the number is set.
const char kPoolNumberGraph[] =
    "<KestXMLNodeFile Version=\"1\"><scnn Name=\"main\" numc=\"1\"><font Name=\"text\" resr=\"Fonts//Pool.fnt\" "
    "sclx=\"0.4\" scly=\"0.4\" ntxt=\"1\" txt1=\"\" clr1=\"1\" clg1=\"0.3\" clb1=\"0.2\" cla1=\"1\" ali1=\"1\" "
    "alv1=\"1\"/></scnn></KestXMLNodeFile>";

/// What a number's text node shows: its line (text, sizes, place, colours, alignment) and
/// the quads of its characters, its bounds and run state.
std::string PoolNumberImage(ParticleHandle* particle)
{
    KestFontHandleBase* text = KestFontHandleBase::AsTextNode(particle->GetTextNode());
    if (!text)
        return "no text node";
    std::string image = "commands=" + std::to_string(text->GetNumPrintCommands()) +
                        " state=" + std::to_string(text->GetState());
    for (int i = 0; i < text->GetNumPrintCommands(); ++i)
    {
        const TextPrintCommand* r = text->GetPrintCommand(i);
        char line[256];
        std::snprintf(line, sizeof(line), " [%.*s] %g,%g at %g,%g colour %g,%g,%g,%g align %d,%d", int(r->length),
                      r->text, double(r->width), double(r->height), double(r->x), double(r->y),
                      double(r->colour[0]), double(r->colour[1]), double(r->colour[2]), double(r->colour[3]),
                      r->alignH, r->alignV);
        image += line;
        const KestFontVertex* v = text->GetVertexBuffer() + 4 * (r->text - text->GetStorage()->GetTextBuffer());
        for (int k = 0; k < 4 * r->length; ++k)
            image += " " + std::to_string(v[k].x) + "," + std::to_string(v[k].y) + "," + std::to_string(v[k].u) +
                     "," + std::to_string(v[k].v);
    }
    const float* lo = text->GetBoundsMin();
    const float* hi = text->GetBoundsMax();
    image += " bounds " + std::to_string(lo[0]) + "," + std::to_string(lo[1]) + " " + std::to_string(hi[0]) + "," +
             std::to_string(hi[1]);
    return image;
}

class SystemObjectPoolTest : public SystemsFixture
{
protected:
    KestTestGraphics* NewGraphics() override { return new PoolFontGraphics(); }

    void AfterSetUp() override
    {
        SystemsFixture::AfterSetUp();
        Write("Graphs/PoolShot.xml", kPoolShotGraph);
    }

    ProjectileManager& Projectiles() { return m_Systems->m_ProjectileManager; }

    ProjectileHandle* Fire(const char* path, GameObject* owner, const Vector2& at, const Vector2& velocity)
    {
        KestWeakRef<GameObject> made =
            Projectiles().CreateProjectile(path, owner, at, Vector2(1.0f, 0.0f), velocity, kPoolZero, kPoolZero,
                                           ProjectileManager::kKeepGravityScale, -1, 0.0f);
        return static_cast<ProjectileHandle*>(made.Get());
    }

    static ShotState Read(ProjectileHandle* shot)
    {
        KestSceneNode* main = shot->GetMainNode();
        KestSceneNode* wing = main ? main->GetChild(0) : nullptr;
        const float* at = shot->GetWorldPosition();
        const Vector2 velocity = shot->GetVelocity();
        return ShotState{at[0], at[1], velocity.x, velocity.y, shot->GetDamage(), shot->GetPhase(),
                         shot->GetBounces(), shot->GetHits(), shot->IsStruck(), main ? main->GetState() : -1,
                         shot->GetDestructionNode() ? shot->GetDestructionNode()->GetState() : -1,
                         wing ? wing->GetState() : -1, wing ? wing->GetPosition()[0] : -1.0f, shot->GetOwner()};
    }

    /// Ends the shot's flight (struck, burst, its 'dest' found finished) and flushes it.
    void Finish(ProjectileHandle* shot)
    {
        shot->SetStruck(true);
        Tick(0.1f);
        Tick(0.1f);
        ASSERT_TRUE(shot->IsFinished());
        Projectiles().FlushDead();
    }

    static void ExpectSame(const ShotState& fresh, const ShotState& reused)
    {
        EXPECT_FLOAT_EQ(fresh.x, reused.x);
        EXPECT_FLOAT_EQ(fresh.y, reused.y);
        EXPECT_FLOAT_EQ(fresh.vx, reused.vx);
        EXPECT_FLOAT_EQ(fresh.vy, reused.vy);
        EXPECT_EQ(fresh.damage, reused.damage);
        EXPECT_EQ(fresh.phase, reused.phase);
        EXPECT_EQ(fresh.bounces, reused.bounces);
        EXPECT_EQ(fresh.hits, reused.hits);
        EXPECT_EQ(fresh.struck, reused.struck);
        EXPECT_EQ(fresh.mainState, reused.mainState);
        EXPECT_EQ(fresh.destState, reused.destState);
        EXPECT_EQ(fresh.wingState, reused.wingState);
        EXPECT_FLOAT_EQ(fresh.wingX, reused.wingX);
        EXPECT_EQ(fresh.owner, reused.owner);
    }
};

} // namespace

TEST_F(SystemObjectPoolTest, AReusedShotFliesAndStrikesAsANewOne)
{
    Write("Projectiles/Pooled.xml", PoolShotText(true));
    HitRecorder* target = MakeStatic("Targets/Box.xml",
                                     "<Definition><Physics><Body><Entity Type='Box' Width='20' Height='200'>"
                                     "<CategoryBits><Bit Type='GameObjectHandle'/></CategoryBits><MaskBits>"
                                     "<Bit Type='Projectile'/></MaskBits></Entity></Body></Physics></Definition>",
                                     60.0f, 0.0f);
    HitRecorder* owner = MakeStatic("Targets/Box.xml", "", -500.0f, 0.0f);

    // Each shot flies 20 steps towards the target (not there yet), then 40 more (struck).
    auto fly = [&](ProjectileHandle* shot, int steps) {
        for (int i = 0; i < steps && !shot->IsStruck(); ++i)
            StepWorld(1.0f / 60.0f);
    };
    ProjectileHandle* fresh = Fire("Projectiles/Pooled.xml", owner, kPoolZero, Vector2(300.0f, 0.0f));
    ASSERT_NE(nullptr, fresh);
    KestWeakRef<ProjectileHandle> firstShot(fresh);
    fly(fresh, 20);
    const ShotState freshMidway = Read(fresh);
    fly(fresh, 40);
    const ShotState freshStruck = Read(fresh);
    ASSERT_TRUE(fresh->IsStruck());
    Finish(fresh);
    EXPECT_FALSE(firstShot);  // a kept shot is no longer the one its holders knew
    EXPECT_EQ(1u, Projectiles().GetPool().GetCount());

    ProjectileHandle* reused = Fire("Projectiles/Pooled.xml", owner, kPoolZero, Vector2(300.0f, 0.0f));
    ASSERT_EQ(fresh, reused);  // the same object, taken up again
    EXPECT_EQ(0u, Projectiles().GetPool().GetCount());
    ASSERT_NE(nullptr, reused->GetBox2DBody());
    fly(reused, 20);
    ExpectSame(freshMidway, Read(reused));
    fly(reused, 40);
    ExpectSame(freshStruck, Read(reused));
    EXPECT_EQ(2u, target->m_Hits.size());  // each flight struck once
}

TEST_F(SystemObjectPoolTest, TheNextShotOfAFinishedOnesKindAllocatesNothing)
{
    Write("Projectiles/Plain.xml", PoolShotText(false));
    ProjectileHandle* first = Fire("Projectiles/Plain.xml", nullptr, kPoolZero, Vector2(300.0f, 0.0f));
    ASSERT_NE(nullptr, first);
    Finish(first);

    // The test's file system builds its full paths in strings: what the definition's lookup
    // allocates here is all a reused launch may allocate.
    uint64_t lookup = KestAllocationCount();
    {
        KestStrongRef<KestResourceBase> resource;
        ASSERT_TRUE(Projectiles().AcquireResource("pool test", "Projectiles/Plain.xml", 0, resource));
    }
    lookup = KestAllocationCount() - lookup;
    const uint64_t before = KestAllocationCount();
    ProjectileHandle* second = Fire("Projectiles/Plain.xml", nullptr, Vector2(5.0f, 6.0f), Vector2(300.0f, 0.0f));
    const uint64_t made = KestAllocationCount() - before;
    ASSERT_EQ(first, second);
    EXPECT_EQ(lookup, made);
    EXPECT_EQ(kSceneNodePlaying, second->GetState());
    EXPECT_EQ(kSceneNodePlaying, second->GetMainNode()->GetState());
    EXPECT_EQ(7, second->GetDamage());
    EXPECT_FLOAT_EQ(5.0f, second->GetWorldPosition()[0]);

    // Finishing it again keeps it again, without allocating either.
    second->SetStruck(true);
    Tick(0.1f);
    Tick(0.1f);
    const uint64_t beforeFlush = KestAllocationCount();
    EXPECT_EQ(1, Projectiles().FlushDead());
    EXPECT_EQ(0u, KestAllocationCount() - beforeFlush);
    EXPECT_EQ(1u, Projectiles().GetPool().GetCount());
}

TEST_F(SystemObjectPoolTest, ClearingTheManagerFreesTheKeptShots)
{
    Write("Projectiles/Plain.xml", PoolShotText(false));
    ProjectileHandle* shots[3];
    for (ProjectileHandle*& shot : shots)
        shot = Fire("Projectiles/Plain.xml", nullptr, kPoolZero, Vector2(300.0f, 0.0f));
    for (ProjectileHandle* shot : shots)
        shot->SetStruck(true);
    Tick(0.1f);
    Tick(0.1f);
    EXPECT_EQ(3, Projectiles().FlushDead());
    ASSERT_EQ(3u, Projectiles().GetPool().GetCount());
    ProjectileResource* resource = Projectiles().Find("Projectiles/Plain.xml");
    ASSERT_NE(nullptr, resource);
    EXPECT_EQ(3, resource->GetLiveObjectCount());  // kept shots stay bound

    Projectiles().ClearInstances();
    EXPECT_EQ(0u, Projectiles().GetPool().GetCount());
    // The definition went with its last object.
    EXPECT_EQ(nullptr, Projectiles().Find("Projectiles/Plain.xml"));
}

TEST_F(SystemObjectPoolTest, AReusedParticleStartsFromItsDefinitionNotTheLastOnesEnd)
{
    ParticleManager& particles = m_Systems->m_ParticleManager;
    Write("Graphs/PoolSpark.xml", "<KestXMLNodeFile Version=\"1\"><scnn Name=\"main\"/></KestXMLNodeFile>");
    Write("Particles/Spark.xml",
          "<Definition><ComponentInfo><Params SceneGraphPath=\"Graphs/PoolSpark.xml\"/></ComponentInfo>"
          "<ParticleInfo><Life Time=\"1\"/><TintDest R=\"0\" G=\"0\" B=\"0\" A=\"0\"/>"
          "<ScaleDest X=\"3\" Y=\"3\"/></ParticleInfo></Definition>");
    auto make = [&]() {
        return CreateParticle(particles, "Particles/Spark.xml", Vector2(10.0f, 20.0f), Vector2(0.0f, 0.0f),
                              Vector2(0.0f, 0.0f), 0.0f, nullptr, nullptr)
            .Get();
    };
    ParticleHandle* first = make();
    ASSERT_NE(nullptr, first);
    const float startAlpha = first->GetMainNode()->GetOpacity();
    const float startScale = first->GetScale()[0];
    for (int i = 0; i < 8; ++i)
        Tick(0.25f);  // faded, grown, expired and finished
    ASSERT_TRUE(first->IsFinished());
    EXPECT_LT(first->GetMainNode()->GetOpacity(), startAlpha);
    particles.FlushDead();
    ASSERT_EQ(1u, particles.GetPool().GetCount());

    ParticleHandle* second = make();
    ASSERT_EQ(first, second);
    EXPECT_FALSE(second->IsFinished());
    EXPECT_FALSE(second->IsExpired());
    EXPECT_FLOAT_EQ(0.0f, second->GetAge());
    EXPECT_FLOAT_EQ(startAlpha, second->GetMainNode()->GetOpacity());
    EXPECT_FLOAT_EQ(startScale, second->GetScale()[0]);
    EXPECT_FLOAT_EQ(1.0f, second->GetColour()[3]);
    EXPECT_EQ(kSceneNodePlaying, second->GetState());
    EXPECT_EQ(kCategoryParticle, second->GetCategoryBits());
    EXPECT_FLOAT_EQ(10.0f, second->GetWorldPosition()[0]);
    particles.ClearInstances();
    EXPECT_EQ(0u, particles.GetPool().GetCount());
}

TEST_F(SystemObjectPoolTest, AFloatingNumberIsReusedWithoutAllocatingAndShowsItsOwnText)
{
    ParticleManager& particles = m_Systems->m_ParticleManager;
    Write("Graphs/PoolNumber.xml", kPoolNumberGraph);
    Write("Particles/Number.xml", "<Definition><ComponentInfo><Params SceneGraphPath=\"Graphs/PoolNumber.xml\"/>"
                                  "</ComponentInfo><ParticleInfo><Life Time=\"0.8\"/></ParticleInfo></Definition>");
    // As the game shows a damage number: made where the hit landed, then given its text.
    auto show = [&](const Vector2& at, const char* text) {
        ParticleHandle* particle = CreateParticle(particles, "Particles/Number.xml", at, Vector2(40.0f, 55.0f),
                                                  Vector2(0.0f, -50.0f), 0.0f, nullptr, nullptr)
                                       .Get();
        if (particle)
            particle->SetText(text);
        return particle;
    };
    auto finish = [&](ParticleHandle* particle) {
        for (int i = 0; i < 8 && !particle->IsFinished(); ++i)
            Tick(0.25f);
        ASSERT_TRUE(particle->IsFinished());
        particles.FlushDead();
    };

    ParticleHandle* first = show(Vector2(10.0f, 20.0f), "-125HP");
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, first->GetTextNode());
    EXPECT_NE(std::string::npos, PoolNumberImage(first).find("[-125HP]"));
    finish(first);
    ASSERT_EQ(1u, particles.GetPool().GetCount());  // a number's kind is kept

    // The test's file system builds its full paths in strings: what the definition's lookup
    // allocates here is all a reused number may allocate.
    uint64_t lookup = KestAllocationCount();
    {
        KestStrongRef<KestResourceBase> resource;
        ASSERT_TRUE(particles.AcquireResource("pool test", "Particles/Number.xml", 0, resource));
    }
    lookup = KestAllocationCount() - lookup;
    const uint64_t before = KestAllocationCount();
    ParticleHandle* second = show(Vector2(30.0f, 40.0f), "-7HP");
    const uint64_t made = KestAllocationCount() - before;
    ASSERT_EQ(first, second);
    EXPECT_EQ(lookup, made);
    EXPECT_EQ(0u, particles.GetPool().GetCount());

    // A new number given the same text shows the same line and quads: the reused one shows
    // its own text, not the last one's, its glyphs built for it.
    ParticleHandle* fresh = show(Vector2(50.0f, 60.0f), "-7HP");
    ASSERT_NE(nullptr, fresh);
    ASSERT_NE(second, fresh);
    const std::string shown = PoolNumberImage(second);
    EXPECT_NE(std::string::npos, shown.find("[-7HP]")) << shown;
    EXPECT_EQ(std::string::npos, shown.find("125")) << shown;
    EXPECT_EQ(PoolNumberImage(fresh), shown);

    // Both kept (the new one's first keep records its graph); the next two numbers are both
    // reused, each with its own text, and kept again without allocating.
    for (int i = 0; i < 8 && !(second->IsFinished() && fresh->IsFinished()); ++i)
        Tick(0.25f);
    EXPECT_EQ(2, particles.FlushDead());
    EXPECT_EQ(2u, particles.GetPool().GetCount());
    const uint64_t beforePair = KestAllocationCount();
    ParticleHandle* third = show(Vector2(0.0f, 0.0f), "-30000HP");
    ParticleHandle* fourth = show(Vector2(0.0f, 0.0f), "-1HP");
    EXPECT_EQ(2 * lookup, KestAllocationCount() - beforePair);
    EXPECT_TRUE((third == second && fourth == fresh) || (third == fresh && fourth == second));
    EXPECT_NE(std::string::npos, PoolNumberImage(third).find("[-30000HP]"));
    EXPECT_NE(std::string::npos, PoolNumberImage(fourth).find("[-1HP]"));
    for (int i = 0; i < 8 && !(third->IsFinished() && fourth->IsFinished()); ++i)
        Tick(0.25f);
    const uint64_t beforeFlush = KestAllocationCount();
    EXPECT_EQ(2, particles.FlushDead());
    EXPECT_EQ(0u, KestAllocationCount() - beforeFlush);
    EXPECT_EQ(2u, particles.GetPool().GetCount());
    particles.ClearInstances();
    EXPECT_EQ(0u, particles.GetPool().GetCount());
}
