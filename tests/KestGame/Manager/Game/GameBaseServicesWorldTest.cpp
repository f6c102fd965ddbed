// The game's answers from the World in a running level: the terrain ray of an object's
// y-sort position and its take-hit volume, the respawn frame, the World's messages and its
// character manager, the emitters the game's emitter system binds, and the World's time
// control, which holds projectiles and particles still while the World is paused.

#include "KestGame/GameStates/RunningWorldTestSupport.h"

#include "KestGame/Objects/ResourceManagers/ObjectTypeRegistration.h"
#include "KestGame/Systems/Emitter/EmitterHandle.h"
#include "KestGame/Systems/Particle/ParticleHandle.h"
#include "KestGame/Systems/ProjectileSystem.h"

namespace
{
const TypeId kCrate('t', 'c', 'r', 't');

/// A 200 x 20 terrain block.
const char* kTerrainXml = "<Definition><Physics><Body><Entity Type='Box' Name='Block' Width='200' Height='20' "
                          "Density='1'><CategoryBits><Bit Type='Terrain'/></CategoryBits>"
                          "<CollisionTypeBits><Bit Type='Solid'/></CollisionTypeBits></Entity></Body></Physics>"
                          "</Definition>";

/// An object that sorts by the terrain below it, with a 20 x 40 take-hit volume.
const char* kStandingXml = "<Definition><ComponentInfo><Params RayCastDownToTerrainOnYSortPos='true'/></ComponentInfo>"
                           "<Physics><Body><Entity Type='Box' Name='TakeHitVolume' Width='20' Height='40' "
                           "Density='1'><CategoryBits><Bit Type='GameObjectHandle'/></CategoryBits>"
                           "<CollisionTypeBits><Bit Type='Solid'/></CollisionTypeBits></Entity></Body></Physics>"
                           "</Definition>";

/// A level object whose hits are tested against its take-hit volume.
class StandingObject : public StaticPhysicsGameObject
{
public:
    using PhysicsGameObject::HitTouchesTakeHitVolume;
};

/// A character drawn at half its size: its floating texts are shown at half size too.
class HalfSizeCharacter : public GameCharacter
{
public:
    void ShowKillScore() override
    {
        const Vector2 at = GetScoreTextPosition();
        GetGameObjectServices()->ShowScoreParticle(at.x, at.y, GetScore(), 0.5f);
    }
    void ShowDamage(int32_t amount) override
    {
        const Vector2 at = GetDamageTextPosition();
        GetGameObjectServices()->ShowDamageParticle(at.x, at.y, amount, 0.5f);
    }
};

class GameBaseServicesWorldTest : public RunningWorldFixture
{
protected:
    /// The x scale of the one live particle of the game, which then goes; 0 unless there is
    /// exactly one.
    float TakeOnlyParticleScale()
    {
        ParticleManager& particles = m_Game->GetSystems().m_ParticleManager;
        float scale = 0.0f;
        if (particles.GetLiveObjects().GetObjects().size() == 1)
        {
            ParticleHandle* particle = NodeCast<ParticleHandle>(particles.GetLiveObjects().GetObjects().begin()->first);
            scale = particle ? particle->GetScale()[0] : 0.0f;
        }
        particles.ClearInstances();
        return scale;
    }

    void AfterSetUp() override
    {
        RunningWorldFixture::AfterSetUp();
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            ASSERT_TRUE(RegisterManagedObjectType<KestTestCrate>());
        }
    }
};

}  // namespace

TEST_F(GameBaseServicesWorldTest, AnObjectSortsByTheTerrainBelowItAndItsTakeHitVolumeIsTheWorldsFixture)
{
    GameObjectServices* services = GetGameObjectServices();
    World* world = StartWorld();
    ASSERT_EQ(world, services->FindWorldState());
    MakePhysicsObject<StaticPhysicsGameObject>(world, kTerrainXml, 100.0f, 50.0f);
    StandingObject* standing = MakePhysicsObject<StandingObject>(world, kStandingXml, 100.0f, 200.0f);
    ASSERT_NE(nullptr, standing->GetBox2DBody());

    // The ray down from (100, 200) meets the block's top at 60, past the object's own volume
    // (not terrain); the block itself sorts at its centre (50), so the object sorts just above.
    EXPECT_FLOAT_EQ(51.0f, standing->GetYSortPosition().y);
    Vector2 hit;
    GameObject* hitObject = nullptr;
    ASSERT_EQ(1, services->RayCastTerrain(world, Vector2(100.0f, 200.0f), Vector2(0.0f, -10000.0f), false, &hit,
                                          &hitObject));
    EXPECT_NEAR(60.0f, hit.y, 1e-3f);
    EXPECT_EQ(m_Objects[0].Get(), hitObject);
    EXPECT_EQ(0, services->RayCastTerrain(world, Vector2(400.0f, 200.0f), Vector2(0.0f, -10000.0f), false, &hit,
                                          &hitObject));

    struct Case
    {
        Vector2 at;
        int touches;
    } cases[] = {{Vector2(105.0f, 215.0f), 1}, {Vector2(111.5f, 200.0f), 0}, {Vector2(100.0f, 150.0f), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.touches, standing->HitTouchesTakeHitVolume(world, c.at)) << c.at.x << ", " << c.at.y;
    EXPECT_EQ(0, standing->HitTouchesTakeHitVolume(nullptr, Vector2(105.0f, 215.0f)));
}

TEST_F(GameBaseServicesWorldTest, TheWorldRecordsTheRespawnFrameHearsMessagesAndItsCharactersForgetObjects)
{
    GameObjectServices* services = GetGameObjectServices();
    World* world = StartWorld();
    Frame(1.0 / 30.0);
    EXPECT_EQ(-1, world->GetRespawnFrame());
    services->RecordRespawnFrame(world);
    EXPECT_EQ(GetEngine()->GetFrameCount() + 1, world->GetRespawnFrame());

    // A respawn at a check point: the World's objects hear of it from its game-object system.
    KestTestCrate* crate = NodeCast<KestTestCrate>(MakeLevelObject(world, kCrate, 0.0f, 0.0f, {}));
    ASSERT_NE(nullptr, crate);
    const TypeName spawn("CheckPointSpawn");
    services->SendWorldMessage(world, spawn.id, TypeId('g', 'c', 'h', 'a'));
    ASSERT_EQ(1, crate->Count(spawn.id));
    EXPECT_EQ(TypeName("GameObjectSystem").id, crate->m_Senders.back());

    // A character touching a chest forgets it when the chest's last holder lets go (a pooled
    // object lives on, so the character's weak reference alone would still read it).
    CharacterDefinition* ghost = AddCharacter("Ghost");
    ASSERT_NE(nullptr, ghost);
    ghost->LoadResources();
    GameCharacter* character = world->GetCharacterMgr().CreateCharacter(TypeName("Ghost"), TypeName("Ghost"), 0.0f,
                                                                         0.0f, 0.0f, false, 1, 0, 0, nullptr);
    ASSERT_NE(nullptr, character);
    KestTestCrate chest;
    chest.m_bManaged = true;
    {
        KestStrongRef<KestTestCrate> holder(&chest);
        character->GetChestContactTimer().Start(&chest, Vector2(0.0f, 0.0f));
        ASSERT_EQ(&chest, character->GetChestContactTimer().chest.Get());
    }
    EXPECT_EQ(nullptr, character->GetChestContactTimer().chest.Get());
}

TEST_F(GameBaseServicesWorldTest, TheGameLoadsAnEmitterBoundToItsDefinitionForACharacterDefinition)
{
    Write("Particles/Emitters/Dust.xml", "<Definition><EmitterInfo><Life Time='2'/></EmitterInfo></Definition>");
    GameObjectServices* services = GetGameObjectServices();
    KestStrongRef<KestSceneNode> loaded(services->LoadEmitter("test", "Particles/Emitters/Dust.xml"));
    EmitterHandle* emitter = NodeCast<EmitterHandle>(loaded.Get());
    ASSERT_NE(nullptr, emitter);
    ASSERT_NE(nullptr, emitter->GetEmitterInfo());
    EXPECT_FLOAT_EQ(2.0f, emitter->GetEmitterInfo()->m_Time);

    // The definition's emitter records are bound when its resources load.
    CharacterDefinition* dusty =
        AddCharacter("Dusty", "<Emitter><Resource Identifier='Dust' Path='Particles/Emitters/Dust.xml'/></Emitter>");
    ASSERT_NE(nullptr, dusty);
    dusty->LoadResources();
    ASSERT_EQ(1u, dusty->GetEmitterResources().size());
    EmitterHandle* record = NodeCast<EmitterHandle>(dusty->GetEmitterResources().begin()->second->m_Handle.Get());
    ASSERT_NE(nullptr, record);
    EXPECT_NE(nullptr, record->GetEmitterInfo());
}

TEST_F(GameBaseServicesWorldTest, APausedWorldHoldsProjectilesAndParticlesStillAndSlowMotionSlowsTheirStart)
{
    Write("Projectiles/Bomb/Definition.xml",
          "<Definition><Physics><Body><Entity Type='Circle' Radius='4' Density='1'/></Body></Physics>"
          "<ProjectileInfo Name='Bomb'><Speed Min='120'/></ProjectileInfo></Definition>");
    Write("Particles/Spark.xml", "<Definition><Physics><Body><Entity Type='Circle' Radius='2' Density='1'/></Body>"
                                 "</Physics><ParticleInfo><Life Time='100'/></ParticleInfo></Definition>");
    GameObjectServices* services = GetGameObjectServices();
    ProjectileManager& projectiles = m_Game->GetSystems().m_ProjectileManager;
    World* world = StartWorld();
    EXPECT_EQ(1.0f, services->GetWorldTimeFactor(nullptr));

    // Body velocity: v / (30 s) with s the World's time factor, 0 while it is paused.
    struct Case
    {
        const char* what;
        bool paused;
        float scale;
        float factor;
    } cases[] = {{"playing", false, 1.0f, 1.0f}, {"slow motion", false, 0.5f, 0.5f}, {"paused", true, 0.5f, 0.0f}};
    for (const Case& c : cases)
    {
        world->GetTimeControl().SetScale(c.scale);
        world->HandleMessage(&GameStateSenderId(), c.paused ? &GameStateDeactivateId() : &GameStateReactivateId());
        EXPECT_EQ(c.factor, services->GetWorldTimeFactor(world)) << c.what;
        const float expected = c.factor == 0.0f ? 0.0f : 1.0f / (30.0f * c.factor);

        projectiles.ClearInstances();
        ASSERT_EQ(1, services->LaunchProjectile("Projectiles/Bomb/Definition.xml", nullptr, Vector2(100.0f, 100.0f),
                                                Vector2(0.0f, -1.0f), Vector2(0.0f, 0.0f)));
        ProjectileHandle* bomb =
            static_cast<ProjectileHandle*>(projectiles.GetLiveObjects().GetObjects().begin()->first);
        ASSERT_NE(nullptr, bomb->GetBox2DBody()) << c.what;
        EXPECT_NEAR(-120.0f * expected, bomb->GetBox2DBody()->GetLinearVelocity().y, 1e-4f) << c.what;

        ParticleHandle* spark = NodeCast<ParticleHandle>(services->CreateParticle(
            "Particles/Spark.xml", Vector3(50.0f, 50.0f, 0.0f), Vector3(60.0f, 0.0f, 0.0f), Vector3(), 0, nullptr,
            false));
        ASSERT_NE(nullptr, spark);
        ASSERT_NE(nullptr, spark->GetBox2DBody()) << c.what;
        EXPECT_NEAR(60.0f * expected, spark->GetBox2DBody()->GetLinearVelocity().x, 1e-4f) << c.what;
    }

    // In flight: while the World is paused its physics does not step; resumed, it does.
    world->GetTimeControl().SetScale(1.0f);
    world->HandleMessage(&GameStateSenderId(), &GameStateReactivateId());
    projectiles.ClearInstances();
    ASSERT_EQ(1, services->LaunchProjectile("Projectiles/Bomb/Definition.xml", nullptr, Vector2(100.0f, 100.0f),
                                            Vector2(0.0f, -1.0f), Vector2(0.0f, 0.0f)));
    b2Body* body = static_cast<ProjectileHandle*>(projectiles.GetLiveObjects().GetObjects().begin()->first)
                       ->GetBox2DBody();
    world->HandleMessage(&GameStateSenderId(), &GameStateDeactivateId());
    const b2Vec2 held = body->GetPosition();
    Frame(1.0 / 30.0);
    EXPECT_EQ(held.x, body->GetPosition().x);
    EXPECT_EQ(held.y, body->GetPosition().y);
    world->HandleMessage(&GameStateSenderId(), &GameStateReactivateId());
    Frame(1.0 / 30.0);
    EXPECT_LT(body->GetPosition().y, held.y);
}

TEST_F(GameBaseServicesWorldTest, ACharactersOwnScaleReachesTheDamageAndKillScoreTextsTheGameShows)
{
    Write("Particles/Damage/Definition.xml", "<Definition><ParticleInfo><Life Time='100'/></ParticleInfo></Definition>");
    Write("Particles/Score/Score.xml", "<Definition><ParticleInfo><Life Time='100'/></ParticleInfo></Definition>");
    World* world = StartWorld();
    CharacterDefinition* deer = AddCharacter("Deer");
    ASSERT_NE(nullptr, deer);
    deer->LoadResources();
    deer->m_DefaultHealth = 30;
    deer->m_DefaultScore = 40;
    deer->m_bCanDisplayDamageOnHit = true;
    deer->m_bCanDisplayPointsTextOnDeath = true;

    // The framework's character shows both texts at their own size, the half-size one at half.
    KestStrongRef<GameCharacter> plain(new GameCharacter());
    KestStrongRef<GameCharacter> half(new HalfSizeCharacter());
    float damageScale[2] = {};
    float scoreScale[2] = {};
    GameCharacter* characters[2] = {plain.Get(), half.Get()};
    for (int i = 0; i < 2; ++i)
    {
        GameCharacter* character = characters[i];
        character->m_bManaged = true;
        character->m_bHeapOwned = true;
        ASSERT_TRUE(character->Init("Deer", Vector2(100.0f, 100.0f), 0.0f, 1, deer, false, nullptr));
        ASSERT_EQ(world, GetGameObjectServices()->FindWorldState());
        const Vector2 at(100.0f, 100.0f);
        static const TypeId kShot('p', 'r', 'o', 'j');
        character->TakeHit(nullptr, &kShot, "Shot", 0, 10, 1, &at, &at, &at, 0, nullptr, nullptr);
        damageScale[i] = TakeOnlyParticleScale();
        character->TakeHit(nullptr, &kShot, "Shot", 1, 0, 1, &at, &at, &at, 0, nullptr, nullptr);
        ASSERT_EQ(int(GameCharacter::kLifeDeathRequested), character->GetLifeState());
        static const TypeId kTime('t', 'i', 'm', 'e');
        character->HandleMessage(nullptr, &kTime);  // the death: OnKilled shows the score
        scoreScale[i] = TakeOnlyParticleScale();
    }
    ASSERT_GT(damageScale[0], 0.0f);
    ASSERT_GT(scoreScale[0], 0.0f);
    EXPECT_FLOAT_EQ(0.5f * damageScale[0], damageScale[1]);
    EXPECT_FLOAT_EQ(0.5f * scoreScale[0], scoreScale[1]);
}
