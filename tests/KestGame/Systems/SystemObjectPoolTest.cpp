// Finished projectiles and particles are kept by their manager and taken up again by the next
// of their kind: a reused one flies, strikes and shows its graph exactly as a new one, its
// body is the one it had, kept switched off meanwhile (touching nothing, found by nothing) and
// switched on again as a new body would be made, the launch allocates nothing beyond the
// definition's lookup, and clearing the manager (or the world going first) frees the kept
// ones. A floating number (a particle whose graph holds a text node) is kept too and shows its
// own new text. The program counts allocations (tests/Support/KestCountingNew.h).

#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestGame/Systems/ProjectileSystem.h"
#include "KestGame/Systems/Particle/ParticleHandle.h"

#include "KestGame/Systems/WeaponTestSupport.h"

#include <gtest/gtest.h>
#include "tests/Support/KestCountingNew.h"

#include <string>
#include <vector>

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

/// What a shot's body and its one fixture are set to (zero without a body).
struct ShotBodyState
{
    bool present, enabled, awake, bullet, fixedRotation, sleepingAllowed;
    float x, y, angle, vx, vy, spin, gravityScale, linearDamping, angularDamping, mass, inertia;
    int fixtures;
    bool sensor;
    uint16_t category, mask;
    int16_t group;
    float friction, restitution, restitutionThreshold, density;
    int32_t contactEvents, collisionTypes;
};

/// What a shot shows and does after its steps.
struct ShotState
{
    float x, y, vx, vy;
    int32_t damage, phase, bounces, hits;
    bool struck;
    int mainState, destState, wingState;
    float wingX;
    GameObject* owner;
    ShotBodyState body;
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

/// A target that counts every contact the World's contact listener gives it.
class PoolContactCounter : public HitRecorder
{
public:
    void OnBeginContact(GameObject*, KestPhysicsFixture*, KestPhysicsFixture*, b2Contact*) override { ++m_Contacts; }
    void OnEndContact(GameObject*, KestPhysicsFixture*, KestPhysicsFixture*, b2Contact*) override { ++m_Contacts; }
    int OnPreSolve(GameObject*, KestPhysicsFixture*, KestPhysicsFixture*, b2Contact*, const b2Manifold*) override
    {
        ++m_Contacts;
        return 1;
    }
    int m_Contacts = 0;
};

/// How often the world's queries meet the body around a point (metres): an AABB query and a
/// ray through the point.
int PoolQueriesFinding(b2World* world, b2Body* body, const b2Vec2& at)
{
    struct Finder : public b2QueryCallback, public b2RayCastCallback
    {
        bool ReportFixture(b2Fixture* fixture) override
        {
            found += fixture->GetBody() == body ? 1 : 0;
            return true;
        }
        float ReportFixture(b2Fixture* fixture, const b2Vec2&, const b2Vec2&, float) override
        {
            found += fixture->GetBody() == body ? 1 : 0;
            return 1.0f;
        }
        b2Body* body = nullptr;
        int found = 0;
    } finder;
    finder.body = body;
    b2AABB box;
    box.lowerBound = at - b2Vec2(1.0f, 1.0f);
    box.upperBound = at + b2Vec2(1.0f, 1.0f);
    world->QueryAABB(&finder, box);
    world->RayCast(&finder, at - b2Vec2(2.0f, 0.0f), at + b2Vec2(2.0f, 0.0f));
    return finder.found;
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

    static ShotBodyState ReadBody(ProjectileHandle* shot)
    {
        ShotBodyState state = {};
        b2Body* body = shot->GetBox2DBody();
        if (!body)
            return state;
        state.present = true;
        state.enabled = body->IsEnabled();
        state.awake = body->IsAwake();
        state.bullet = body->IsBullet();
        state.fixedRotation = body->IsFixedRotation();
        state.sleepingAllowed = body->IsSleepingAllowed();
        state.x = body->GetPosition().x;
        state.y = body->GetPosition().y;
        state.angle = body->GetAngle();
        state.vx = body->GetLinearVelocity().x;
        state.vy = body->GetLinearVelocity().y;
        state.spin = body->GetAngularVelocity();
        state.gravityScale = body->GetGravityScale();
        state.linearDamping = body->GetLinearDamping();
        state.angularDamping = body->GetAngularDamping();
        state.mass = body->GetMass();
        state.inertia = body->GetInertia();
        for (b2Fixture* each = body->GetFixtureList(); each; each = each->GetNext())
            ++state.fixtures;
        if (b2Fixture* fixture = body->GetFixtureList())
        {
            state.sensor = fixture->IsSensor();
            state.category = fixture->GetFilterData().categoryBits;
            state.mask = fixture->GetFilterData().maskBits;
            state.group = fixture->GetFilterData().groupIndex;
            state.friction = fixture->GetFriction();
            state.restitution = fixture->GetRestitution();
            state.restitutionThreshold = fixture->GetRestitutionThreshold();
            state.density = fixture->GetDensity();
            if (KestPhysicsFixture* wrapper = KestPhysicsFixture::FromBox2D(fixture))
            {
                state.contactEvents = wrapper->GetContactEvents();
                state.collisionTypes = wrapper->GetCollisionTypeBits();
            }
        }
        return state;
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
                         wing ? wing->GetState() : -1, wing ? wing->GetPosition()[0] : -1.0f, shot->GetOwner(),
                         ReadBody(shot)};
    }

    /// Gives a kept body every setting and motion its next life must not inherit.
    static void Disturb(b2Body* body)
    {
        body->SetBullet(true);
        body->SetSleepingAllowed(false);
        body->SetFixedRotation(true);
        body->SetGravityScale(4.0f);
        body->SetLinearDamping(7.0f);
        body->SetAngularDamping(8.0f);
        body->SetTransform(b2Vec2(-3.0f, 9.0f), 1.25f);
        body->SetLinearVelocity(b2Vec2(-5.0f, 2.0f));
        body->SetAngularVelocity(3.0f);
        body->ApplyForceToCenter(b2Vec2(40.0f, 40.0f), true);
        body->ApplyTorque(6.0f, true);
        b2Fixture* fixture = body->GetFixtureList();
        fixture->SetSensor(true);
        fixture->SetFriction(0.9f);
        fixture->SetRestitution(0.6f);
        fixture->SetRestitutionThreshold(5.0f);
        fixture->SetDensity(11.0f);
        b2Filter filter;
        filter.categoryBits = 0x0100;
        filter.maskBits = 0x0200;
        filter.groupIndex = -3;
        fixture->SetFilterData(filter);
        b2MassData mass = {3.0f, b2Vec2(0.5f, 0.5f), 2.0f};
        body->SetMassData(&mass);
        KestPhysicsFixture::FromBox2D(fixture)->SetContactEventBits(0);
        KestPhysicsFixture::FromBox2D(fixture)->SetCollisionTypeBits(0x40);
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
        ExpectSameBody(fresh.body, reused.body);
    }

    /// Bit for bit: a reused body must not drift from a new one by a rounding.
    static void ExpectSameBody(const ShotBodyState& fresh, const ShotBodyState& reused)
    {
        EXPECT_EQ(fresh.present, reused.present);
        EXPECT_EQ(fresh.enabled, reused.enabled);
        EXPECT_EQ(fresh.awake, reused.awake);
        EXPECT_EQ(fresh.bullet, reused.bullet);
        EXPECT_EQ(fresh.fixedRotation, reused.fixedRotation);
        EXPECT_EQ(fresh.sleepingAllowed, reused.sleepingAllowed);
        const float fresh_[] = {fresh.x, fresh.y, fresh.angle, fresh.vx, fresh.vy, fresh.spin, fresh.gravityScale,
                                fresh.linearDamping, fresh.angularDamping, fresh.mass, fresh.inertia, fresh.friction,
                                fresh.restitution, fresh.restitutionThreshold, fresh.density};
        const float reused_[] = {reused.x, reused.y, reused.angle, reused.vx, reused.vy, reused.spin,
                                 reused.gravityScale, reused.linearDamping, reused.angularDamping, reused.mass,
                                 reused.inertia, reused.friction, reused.restitution, reused.restitutionThreshold,
                                 reused.density};
        for (size_t i = 0; i < sizeof(fresh_) / sizeof(fresh_[0]); ++i)
            EXPECT_EQ(fresh_[i], reused_[i]) << "body value " << i;
        EXPECT_EQ(fresh.fixtures, reused.fixtures);
        EXPECT_EQ(fresh.sensor, reused.sensor);
        EXPECT_EQ(fresh.category, reused.category);
        EXPECT_EQ(fresh.mask, reused.mask);
        EXPECT_EQ(fresh.group, reused.group);
        EXPECT_EQ(fresh.contactEvents, reused.contactEvents);
        EXPECT_EQ(fresh.collisionTypes, reused.collisionTypes);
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
                                     200.0f, 0.0f);
    HitRecorder* owner = MakeStatic("Targets/Box.xml", "", -500.0f, 0.0f);

    // A shot's state at its launch and after every step until it has struck and finished.
    auto flight = [&](ProjectileHandle* shot) {
        std::vector<ShotState> states(1, Read(shot));
        for (int i = 0; i < 90 && !shot->IsFinished(); ++i)
        {
            StepWorld(1.0f / 60.0f);
            states.push_back(Read(shot));
        }
        return states;
    };
    ProjectileHandle* fresh = Fire("Projectiles/Pooled.xml", owner, kPoolZero, Vector2(300.0f, 0.0f));
    ASSERT_NE(nullptr, fresh);
    KestWeakRef<ProjectileHandle> firstShot(fresh);
    b2Body* body = fresh->GetBox2DBody();
    ASSERT_NE(nullptr, body);
    const std::vector<ShotState> freshFlight = flight(fresh);
    ASSERT_TRUE(fresh->IsFinished());
    ASSERT_EQ(1u, target->m_Hits.size());
    ASSERT_LT(30u, freshFlight.size());  // a flight of half a second before the strike
    Projectiles().FlushDead();
    EXPECT_FALSE(firstShot);  // a kept shot is no longer the one its holders knew
    EXPECT_EQ(1u, Projectiles().GetPool().GetCount());
    ASSERT_EQ(body, fresh->GetBodyNode()->GetKeptBody());
    Disturb(body);  // whatever its last life left on it

    ProjectileHandle* reused = Fire("Projectiles/Pooled.xml", owner, kPoolZero, Vector2(300.0f, 0.0f));
    ASSERT_EQ(fresh, reused);  // the same object, taken up again
    EXPECT_EQ(0u, Projectiles().GetPool().GetCount());
    EXPECT_EQ(body, reused->GetBox2DBody());  // with the same body
    EXPECT_EQ(nullptr, reused->GetBodyNode()->GetKeptBody());
    const std::vector<ShotState> reusedFlight = flight(reused);
    ASSERT_EQ(freshFlight.size(), reusedFlight.size());
    for (size_t step = 0; step < freshFlight.size(); ++step)
    {
        SCOPED_TRACE("step " + std::to_string(step));
        ExpectSame(freshFlight[step], reusedFlight[step]);
    }
    ASSERT_EQ(2u, target->m_Hits.size());  // each flight struck once, alike
    EXPECT_EQ(target->m_Hits[0].damage, target->m_Hits[1].damage);
    EXPECT_EQ(target->m_Hits[0].attacker, target->m_Hits[1].attacker);
    EXPECT_FLOAT_EQ(target->m_Hits[0].direction.x, target->m_Hits[1].direction.x);
    EXPECT_FLOAT_EQ(target->m_Hits[0].direction.y, target->m_Hits[1].direction.y);
}

TEST_F(SystemObjectPoolTest, TheNextShotOfAFinishedOnesKindAllocatesNothing)
{
    // A shot without a body, and one whose body and fixture are kept for it.
    for (bool withBody : {false, true})
    {
        SCOPED_TRACE(withBody ? "with a body" : "without a body");
        const char* path = withBody ? "Projectiles/Pooled.xml" : "Projectiles/Plain.xml";
        Write(path, PoolShotText(withBody));
        ProjectileHandle* first = Fire(path, nullptr, kPoolZero, Vector2(300.0f, 0.0f));
        ASSERT_NE(nullptr, first);
        b2Body* body = first->GetBox2DBody();
        ASSERT_EQ(withBody, body != nullptr);
        Finish(first);

        // The test's file system builds its full paths in strings: what the definition's
        // lookup allocates here is all a reused launch may allocate.
        uint64_t lookup = KestAllocationCount();
        {
            KestStrongRef<KestResourceBase> resource;
            ASSERT_TRUE(Projectiles().AcquireResource("pool test", path, 0, resource));
        }
        lookup = KestAllocationCount() - lookup;
        const uint64_t before = KestAllocationCount();
        ProjectileHandle* second = Fire(path, nullptr, Vector2(5.0f, 6.0f), Vector2(300.0f, 0.0f));
        const uint64_t made = KestAllocationCount() - before;
        ASSERT_EQ(first, second);
        EXPECT_EQ(lookup, made);
        EXPECT_EQ(body, second->GetBox2DBody());
        EXPECT_EQ(kSceneNodePlaying, second->GetState());
        EXPECT_EQ(kSceneNodePlaying, second->GetMainNode()->GetState());
        EXPECT_EQ(7, second->GetDamage());
        EXPECT_FLOAT_EQ(5.0f, second->GetWorldPosition()[0]);

        // Bursting (its body switched off and kept) and finishing it again keeps it again,
        // without allocating either.
        second->SetStruck(true);
        const uint64_t beforeBurst = KestAllocationCount();
        Tick(0.1f);
        Tick(0.1f);
        EXPECT_EQ(0, second->HasBody());
        EXPECT_EQ(1, Projectiles().FlushDead());
        EXPECT_EQ(0u, KestAllocationCount() - beforeBurst);
        EXPECT_EQ(1u, Projectiles().GetPool().GetCount());
        EXPECT_EQ(body, second->GetBodyNode()->GetKeptBody());
        Projectiles().ClearInstances();
    }
}

TEST_F(SystemObjectPoolTest, ShotsMadeReadyServeABurstOfLaunchesWithoutAllocating)
{
    const char* path = "Projectiles/Pooled.xml";
    Write(path, PoolShotText(true));
    Write("Projectiles/Projectiles.xml", "<ProjectileList><Definition Path=\"Projectiles/Pooled.xml\"/></ProjectileList>");
    ASSERT_TRUE(Projectiles().LoadProjectileList());

    EXPECT_EQ(3, Projectiles().KeepReady(3));
    EXPECT_EQ(3u, Projectiles().GetPool().GetCount());
    EXPECT_EQ(0u, Projectiles().GetLiveObjects().GetObjects().size());
    EXPECT_EQ(0, Projectiles().KeepReady(3));  // topped up already

    // The test's file system builds the definition's full path in strings as the manager looks
    // it up: that is all a launch of a ready shot may allocate, the same for each, where a
    // shot made anew takes its object, graph and body.
    uint64_t lookup = KestAllocationCount();
    {
        KestStrongRef<KestResourceBase> resource;
        ASSERT_TRUE(Projectiles().AcquireResource("pool test", path, 0, resource));
    }
    lookup = KestAllocationCount() - lookup;
    std::vector<ProjectileHandle*> shots;
    shots.reserve(3);
    uint64_t costs[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        const uint64_t before = KestAllocationCount();
        shots.push_back(Fire(path, nullptr, Vector2(500.0f * float(i), 6.0f), Vector2(300.0f, 0.0f)));
        costs[i] = KestAllocationCount() - before;
    }
    EXPECT_LE(costs[0], lookup + 1);
    EXPECT_EQ(costs[0], costs[1]);
    EXPECT_EQ(costs[0], costs[2]);
    for (ProjectileHandle* shot : shots)
    {
        ASSERT_NE(nullptr, shot);
        EXPECT_NE(nullptr, shot->GetBox2DBody());
        EXPECT_FALSE(shot->IsFinished());
        EXPECT_EQ(kSceneNodePlaying, shot->GetMainNode()->GetState());
        EXPECT_EQ(7, shot->GetDamage());
    }
    EXPECT_FLOAT_EQ(1000.0f, shots[2]->GetWorldPosition()[0]);
    EXPECT_EQ(0u, Projectiles().GetPool().GetCount());
    // The shots in flight count as ready.
    EXPECT_EQ(0, Projectiles().KeepReady(3));
    Projectiles().ClearInstances();

    // The listed prototype hangs under its body's follower: it goes with its systems all the same.
    KestWeakRef<ResourceContainer> prototype;
    {
        KestScopedLock lock(Projectiles().GetPrototypes().GetLock());
        prototype = Projectiles().GetPrototypes().Begin().Get();
    }
    ASSERT_TRUE(prototype);
    ASSERT_NE(nullptr, static_cast<GameObject*>(prototype.Get())->GetParent());
    m_Systems.reset();
    m_Services->m_Systems = nullptr;
    EXPECT_FALSE(prototype);
}

TEST_F(SystemObjectPoolTest, AKeptShotsBodyTouchesNothingAndNothingFindsIt)
{
    Write("Projectiles/Pooled.xml", PoolShotText(true));
    PhysicsWorld& physics = m_WorldPhysics->GetPhysicsWorld();
    ProjectileHandle* shot = Fire("Projectiles/Pooled.xml", nullptr, Vector2(100.0f, 40.0f), Vector2(300.0f, 0.0f));
    ASSERT_NE(nullptr, shot);
    StepWorld(1.0f / 60.0f);
    b2Body* body = shot->GetBox2DBody();
    ASSERT_NE(nullptr, body);
    EXPECT_EQ(1, physics.GetBodyCount(1));
    KestWeakRef<KestPhysicsFixture> wrapper(KestPhysicsFixture::FromBox2D(body->GetFixtureList()));
    ASSERT_TRUE(wrapper);
    Finish(shot);
    ASSERT_EQ(body, shot->GetBodyNode()->GetKeptBody());
    // Gone for everyone: no body, no fixtures, not counted, its wrapper no longer known.
    EXPECT_EQ(nullptr, shot->GetBox2DBody());
    EXPECT_FALSE(wrapper);
    EXPECT_STREQ(KestPhysicsBaseBody::InvalidTag(), shot->GetBodyNode()->GetTag());
    {
        KestScopedLock lock(shot->GetBodyNode()->GetFixtures().GetLock());
        EXPECT_TRUE(shot->GetBodyNode()->GetFixtures().Begin().AtEnd());
    }
    EXPECT_EQ(0, physics.GetBodyCount(1));
    EXPECT_EQ(0u, body->GetUserData().pointer);

    // A target where the kept body lies, which a live shot of the kind would strike.
    const b2Vec2 where = body->GetPosition();
    const float x = where.x * kPhysicsPixelsPerMetre;
    const float y = where.y * kPhysicsPixelsPerMetre;
    PoolContactCounter* target = MakeStatic<PoolContactCounter>(
        "Targets/Block.xml",
        "<Definition><Physics><Body>" + BoxEntity(40.0f, 40.0f, "GameObjectHandle", "<Bit Type='Projectile'/>") +
            "</Body></Physics></Definition>",
        x, y);
    for (int i = 0; i < 10; ++i)
        StepWorld(1.0f / 60.0f);
    EXPECT_EQ(0, target->m_Contacts);
    EXPECT_TRUE(target->m_Hits.empty());
    EXPECT_EQ(nullptr, body->GetContactList());
    EXPECT_EQ(0, PoolQueriesFinding(m_WorldPhysics->GetBox2DWorld(), body, where));
    EXPECT_TRUE(where == body->GetPosition());  // it does not move either

    // Taken up again at the target, the same body is found and strikes.
    ProjectileHandle* again = Fire("Projectiles/Pooled.xml", nullptr, Vector2(x, y), Vector2(300.0f, 0.0f));
    ASSERT_EQ(shot, again);
    ASSERT_EQ(body, again->GetBox2DBody());
    EXPECT_EQ(1, physics.GetBodyCount(1));
    EXPECT_EQ(2, PoolQueriesFinding(m_WorldPhysics->GetBox2DWorld(), body, where));
    StepWorld(1.0f / 60.0f);
    EXPECT_LT(0, target->m_Contacts);
    EXPECT_EQ(1u, target->m_Hits.size());
}

TEST_F(SystemObjectPoolTest, AKeptBodyOfAnotherShapeMakesWayForANewOne)
{
    Write("Projectiles/Pooled.xml", PoolShotText(true));
    ProjectileHandle* shot = Fire("Projectiles/Pooled.xml", nullptr, kPoolZero, Vector2(300.0f, 0.0f));
    ASSERT_NE(nullptr, shot);
    Finish(shot);
    b2World* world = m_WorldPhysics->GetBox2DWorld();
    const int32 bodies = world->GetBodyCount();

    // The definition read again with a bigger circle: the kept body is not the one it makes.
    ProjectileResource* resource = Projectiles().Find("Projectiles/Pooled.xml");
    ASSERT_NE(nullptr, resource);
    ASSERT_EQ(1u, resource->GetInfo().m_Body.GetEntities().size());
    resource->GetInfo().m_Body.GetEntities()[0]->m_RadiusOrWidth = 5.0f;

    ProjectileHandle* again = Fire("Projectiles/Pooled.xml", nullptr, kPoolZero, Vector2(300.0f, 0.0f));
    ASSERT_EQ(shot, again);
    b2Body* body = again->GetBox2DBody();
    ASSERT_NE(nullptr, body);
    EXPECT_EQ(nullptr, again->GetBodyNode()->GetKeptBody());
    EXPECT_EQ(bodies, world->GetBodyCount());  // the kept one went
    ASSERT_NE(nullptr, body->GetFixtureList());
    EXPECT_EQ(nullptr, body->GetFixtureList()->GetNext());
    EXPECT_FLOAT_EQ(5.0f / kPhysicsPixelsPerMetre, body->GetFixtureList()->GetShape()->m_radius);
}

TEST_F(SystemObjectPoolTest, ClearingTheManagerFreesTheKeptShots)
{
    Write("Projectiles/Pooled.xml", PoolShotText(true));
    b2World* world = m_WorldPhysics->GetBox2DWorld();
    const int32 bodies = world->GetBodyCount();
    ProjectileHandle* shots[3];
    for (ProjectileHandle*& shot : shots)
        shot = Fire("Projectiles/Pooled.xml", nullptr, kPoolZero, Vector2(300.0f, 0.0f));
    for (ProjectileHandle* shot : shots)
        shot->SetStruck(true);
    Tick(0.1f);
    Tick(0.1f);
    EXPECT_EQ(3, Projectiles().FlushDead());
    ASSERT_EQ(3u, Projectiles().GetPool().GetCount());
    EXPECT_EQ(bodies + 3, world->GetBodyCount());  // kept, switched off
    ProjectileResource* resource = Projectiles().Find("Projectiles/Pooled.xml");
    ASSERT_NE(nullptr, resource);
    EXPECT_EQ(3, resource->GetLiveObjectCount());  // kept shots stay bound

    Projectiles().ClearInstances();
    EXPECT_EQ(0u, Projectiles().GetPool().GetCount());
    EXPECT_EQ(bodies, world->GetBodyCount());
    // The definition went with its last object.
    EXPECT_EQ(nullptr, Projectiles().Find("Projectiles/Pooled.xml"));
}

TEST_F(SystemObjectPoolTest, AWorldThatGoesFirstTakesTheKeptBodiesWithIt)
{
    Write("Projectiles/Pooled.xml", PoolShotText(true));
    ProjectileHandle* shot = Fire("Projectiles/Pooled.xml", nullptr, kPoolZero, Vector2(300.0f, 0.0f));
    ASSERT_NE(nullptr, shot);
    Finish(shot);
    KestPhysicsBaseBody* body = shot->GetBodyNode();
    ASSERT_NE(nullptr, body->GetKeptBody());

    m_Services->m_WorldPhysics = nullptr;
    m_Services->m_Physics = nullptr;
    m_WorldPhysics.reset();
    EXPECT_EQ(nullptr, body->GetKeptBody());  // forgotten, never reached for again
    Projectiles().ClearInstances();           // (the sanitizers see nothing freed touched)
    EXPECT_EQ(0u, Projectiles().GetPool().GetCount());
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
