// The game's answers to its objects: an enemy's bomb becomes a live projectile of the game's
// projectile system in the World, and the aiming questions follow the settings and the World.

#include "KestGame/Manager/Game/cGameBase.h"

#include "KestGame/GameStates/HUD.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/KestGameRegistration.h"
#include "KestGame/Objects/Enemy/Enemy.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Manager/Game/HudTestGame.h"
#include "KestGame/Manager/Game/SaveTestGame.h"
#include "KestGame/Systems/ProjectileSystem.h"
#include "KestGame/Systems/WeaponTestSupport.h"

#include "Support/KestGameObjectTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

/// The game object with its own settings; the test installs its services once it is built,
/// as Init does (its table is then the one its class makes).
class ServicesGame : public cGameBase
{
public:
    // SetGameSettings hands back the settings that were in force, and they are kept so that the
    // destructor can restore them. The services are not installed here because a virtual call made
    // in this constructor would not reach the CreateObjectServices of a derived game such as
    // OwnLaunchGame.
    ServicesGame() { m_PreviousSettings = SetGameSettings(&m_Settings); }
    ~ServicesGame() override
    {
        // The services go first, while the game's own settings are still in force. The previous
        // settings must be back before this body ends, since m_Settings is a member and dies right
        // after it.
        UninstallObjectServices();
        SetGameSettings(m_PreviousSettings);
    }
    void Install() { InstallObjectServices(); }

    GameSettings m_Settings;
    GameSettings* m_PreviousSettings = nullptr;
};

/// A game that launches its objects' projectiles its own way; its other answers stay the
/// framework's.
class OwnLaunchServices : public GameBaseServices
{
public:
    explicit OwnLaunchServices(cGameBase* game) : GameBaseServices(game) {}
    // Records the request and reports success without forwarding it to GameBaseServices, so no
    // projectile is made and the game's projectile manager stays empty.
    int LaunchProjectile(const char* path, GameObject* owner, const Vector2& position, const Vector2& direction,
                         const Vector2& velocity) override
    {
        (void)owner, (void)direction, (void)velocity;
        m_Launched.push_back(path);
        m_LastPosition = position;
        return 1;
    }

    std::vector<std::string> m_Launched;
    Vector2 m_LastPosition;
};

// Inherits the settings handling of ServicesGame and changes only which table is made, so Install
// must be called on the finished object for this override to be the one used.
class OwnLaunchGame : public ServicesGame
{
protected:
    GameObjectServices* CreateObjectServices() override { return new OwnLaunchServices(this); }
};

// Each test starts with a game whose services are installed but with no World, so a test can check
// the answers without one before it pushes its own.
class GameBaseServicesTest : public KestGameObjectFixture
{
protected:
    void AfterSetUp() override
    {
        KestGameObjectFixture::AfterSetUp();
        RegisterGameTypes();
        m_Game.reset(new ServicesGame());
        m_Game->Install();
    }
    void BeforeTearDown() override
    {
        // A test may already have destroyed the game to see what remains afterwards, as the one
        // with the game's own table does.
        if (!m_Game)
            return;
        // Live projectiles have bodies in the World's Box2D world, so they are cleared while that
        // World is still on the state list. The game itself goes last because it holds both the
        // projectile manager and the states.
        m_Game->GetSystems().m_ProjectileManager.ClearInstances();
        m_Game->RemoveAllStates();
        m_Game.reset();
    }

    KestStrongRef<Enemy> MakeEnemy(float x, float y)
    {
        Enemy* enemy = new Enemy();
        enemy->m_bManaged = true;
        enemy->m_bHeapOwned = true;
        enemy->SetPosition(x, y);
        return KestStrongRef<Enemy>(enemy);
    }

    std::unique_ptr<ServicesGame> m_Game;
};

}  // namespace

TEST_F(GameBaseServicesTest, ADroppedBombIsALiveProjectileOfTheGameInTheWorld)
{
    // The path has to be the one DropBomb asks for, or no bomb would be made. Damage 35 and speed
    // 120 are the values checked on the live projectile below; only a minimum speed is given, and
    // the bomb flies at it.
    Write("Projectiles/Bomb/Definition.xml",
          "<Definition><Physics><Body><Entity Type='Circle' Radius='4' Density='1'/></Body></Physics>"
          "<ProjectileInfo Name='Bomb'><Speed Min='120'/><Explosion DamageIssueAmount='35'/></ProjectileInfo>"
          "</Definition>");
    ProjectileManager& projectiles = m_Game->GetSystems().m_ProjectileManager;
    KestStrongRef<Enemy> enemy = MakeEnemy(300.0f, 200.0f);

    // Without a World no bomb falls.
    enemy->DropBomb();
    EXPECT_EQ(0u, projectiles.GetLiveObjects().GetCount());

    World* world = new World();
    m_Game->PushState(world, kPlaceBottom);
    enemy->DropBomb();
    ASSERT_EQ(1u, projectiles.GetLiveObjects().GetCount());
    // The live objects are keyed by pointer, and the count of one asserted above makes the first
    // key the bomb.
    ProjectileHandle* bomb = static_cast<ProjectileHandle*>(projectiles.GetLiveObjects().GetObjects().begin()->first);
    ASSERT_NE(nullptr, bomb);
    EXPECT_EQ(enemy.Get(), bomb->GetOwner());
    EXPECT_FLOAT_EQ(300.0f, bomb->GetLaunchPosition().x);
    EXPECT_FLOAT_EQ(200.0f, bomb->GetLaunchPosition().y);
    // The definition's damage and speed, straight down in the World's physics.
    EXPECT_EQ(35, bomb->GetDamage());
    EXPECT_FLOAT_EQ(120.0f, bomb->GetSpeed());
    b2Body* body = bomb->GetBox2DBody();
    ASSERT_NE(nullptr, body);
    EXPECT_EQ(world->GetPhysics().GetBox2DWorld(), body->GetWorld());
    // Down is negative y. Only the sign is checked here, while x has to be zero for the fall to be
    // straight.
    EXPECT_LT(body->GetLinearVelocity().y, 0.0f);
    EXPECT_FLOAT_EQ(0.0f, body->GetLinearVelocity().x);
}

TEST_F(GameBaseServicesTest, AGamesOwnTableAnswersItsObjectsAndLeavesWithTheGame)
{
    // The fixture's game must be gone before the next one is built. With a single reset(new ...)
    // the new game would be constructed first and would save the old game's settings as its
    // previous ones; the old destructor would then replace the new game's settings, and the new
    // destructor would later restore a pointer to a dead object.
    m_Game.reset();
    m_Game.reset(new OwnLaunchGame());
    m_Game->Install();
    OwnLaunchServices* table = static_cast<OwnLaunchServices*>(m_Game->GetObjectServices());
    ASSERT_EQ(static_cast<GameObjectServices*>(table), GetGameObjectServices());

    // The enemy asks the game's table: the World through the framework's answer, the launch
    // through the game's own.
    KestStrongRef<Enemy> enemy = MakeEnemy(120.0f, 80.0f);
    enemy->DropBomb();
    EXPECT_TRUE(table->m_Launched.empty());  // no World: no bomb
    m_Game->PushState(new World(), kPlaceBottom);
    enemy->DropBomb();
    EXPECT_EQ((std::vector<std::string>{"Projectiles/Bomb/Definition.xml"}), table->m_Launched);
    EXPECT_FLOAT_EQ(120.0f, table->m_LastPosition.x);
    // The launch went to the table alone, so the framework's manager has nothing live.
    EXPECT_EQ(0u, m_Game->GetSystems().m_ProjectileManager.GetLiveObjects().GetCount());

    m_Game->RemoveAllStates();
    m_Game.reset();
    // The table is only compared as an address here and is not read once its game is gone.
    EXPECT_NE(static_cast<GameObjectServices*>(table), GetGameObjectServices());
}

TEST_F(GameBaseServicesTest, AnExplosionOfTheGameHitsFromWhereItWasMadeInTheWorld)
{
    // Box2D lets two shapes meet only if each one's mask accepts the other's category, so the
    // blast and the crate name each other. The blast is 100 wide: made at x 300 it reaches from
    // 250 to 350, and a 20 wide crate at 340 covers 330 to 350, so both crates lie within it.
    Write("Explosions/Blast.xml",
          "<Definition><Physics><Body><Entity Type='Box' Width='100' Height='100' Density='1'>"
          "<CategoryBits><Bit Type='Explosion'/></CategoryBits><MaskBits><Bit Type='GameObjectHandle'/></MaskBits>"
          "</Entity></Body></Physics><ExplosionInfo/></Definition>");
    Write("Targets/Crate.xml",
          "<Definition><Physics><Body><Entity Type='Box' Width='20' Height='20'><CategoryBits>"
          "<Bit Type='GameObjectHandle'/></CategoryBits><MaskBits><Bit Type='Explosion'/></MaskBits></Entity>"
          "</Body></Physics></Definition>");
    World* world = new World();
    m_Game->PushState(world, kPlaceBottom);
    // Declared before the targets and therefore destroyed after them, so the objects bound to its
    // resources go first.
    GameObjectResourceManager<GameObjectResourceBase<PhysicsGameObjectInfo>> definitions{
        "TestDefinitions", KestResourceManager::kKeyFullPath};
    struct Place
    {
        float x, y;
    };
    std::vector<KestStrongRef<HitRecorder>> targets;
    for (const Place& at : {Place{300.0f, 200.0f}, Place{340.0f, 200.0f}})
    {
        KestStrongRef<HitRecorder> target(NewManaged<HitRecorder>());
        target->SetPosition(at.x, at.y);
        KestStrongRef<KestResourceBase> resource;
        definitions.AcquireResource("test", "Targets/Crate.xml", 0, resource);
        ASSERT_TRUE(resource);
        resource->Bind(target.Get(), "test");
        target->Refresh(world, nullptr);
        target->Play();
        targets.push_back(target);
    }

    ExplosionManager& explosions = m_Game->GetSystems().m_ExplosionManager;
    explosions.CreateExplosion("Explosions/Blast.xml", Vector2(300.0f, 200.0f), nullptr);
    ASSERT_EQ(1u, explosions.GetLiveObjects().GetCount());
    // The hits are expected after a single step, and exactly one for each crate.
    world->GetPhysics().Step(1.0f / 60.0f);

    ASSERT_EQ(1u, targets[0]->m_Hits.size());
    const HitRecorder::Hit& centre = targets[0]->m_Hits[0];
    EXPECT_EQ(75, centre.damage);
    // This crate stands exactly where the blast was made, so there is no offset to give a
    // direction and both parts are zero.
    EXPECT_EQ(0.0f, centre.direction.x);
    EXPECT_EQ(0.0f, centre.direction.y);
    EXPECT_NEAR(300.0f, centre.hitPosition.x, 1e-3f);
    EXPECT_NEAR(200.0f, centre.hitPosition.y, 1e-3f);
    EXPECT_EQ(TypeId('e', 'x', 'p', 'l'), centre.kind);
    EXPECT_EQ("expl", centre.source);
    ASSERT_EQ(1u, targets[1]->m_Hits.size());
    // The second crate is 40 to the right at the same height, so its direction lies along x alone.
    // A length of 520 shows that the direction is not a unit vector.
    EXPECT_NEAR(520.0f, targets[1]->m_Hits[0].direction.x, 1e-2f);
    EXPECT_NEAR(0.0f, targets[1]->m_Hits[0].direction.y, 1e-3f);
    // The fixture's teardown clears projectiles only, so the explosion is removed here while its
    // World still exists.
    explosions.ClearInstances();
}

TEST_F(GameBaseServicesTest, TheAimingQuestionsFollowTheSettingsAndTheWorld)
{
    GameObjectServices* services = GetGameObjectServices();
    ASSERT_EQ(m_Game->GetObjectServices(), services);
    EXPECT_EQ(0, services->IsAimingSwitchOn());  // off by default
    // Changed after the services were installed, so the next answer shows that the setting is read
    // when the question is asked.
    m_Game->m_Settings.AimingEnabled = true;
    EXPECT_EQ(1, services->IsAimingSwitchOn());

    // No World: no objects to aim at, no pad, no HUD.
    const std::vector<GameObject*> none;
    // The huge range rules out distance as the reason for finding nothing.
    EXPECT_EQ(nullptr, services->FindNearestLiveObject(Vector2(0.0f, 0.0f), 1e9f));
    EXPECT_EQ(nullptr, services->FindLiveObjectAbove(Vector2(0.0f, 0.0f), 0, &none));
    EXPECT_EQ(nullptr, services->GetPlayerJoystick(nullptr));
    EXPECT_EQ(nullptr, m_Game->GetCurrentLevelHud());

    // A World without objects or characters answers as empty.
    m_Game->PushState(new World(), kPlaceBottom);
    EXPECT_EQ(nullptr, services->FindNearestLiveObject(Vector2(0.0f, 0.0f), 1e9f));
    EXPECT_EQ(nullptr, services->FindLiveObjectAhead(Vector2(0.0f, 0.0f), 0, Vector2(0.0f, 0.0f),
                                                     Vector2(0.0f, 1.0f), true, &none));
    EXPECT_EQ(nullptr, services->FindLiveCharacter(TypeName("HUI")));
    EXPECT_EQ(nullptr, m_Game->GetCurrentLevelHud());  // no current level
    // Preset to a value other than zero, so the check below can tell an untouched point from one
    // that was cleared.
    Vector2 point(7.0f, 7.0f);
    EXPECT_EQ(0, services->ReadAimTouch(5, &point));  // no such touch
    EXPECT_FLOAT_EQ(7.0f, point.x);
}

TEST_F(GameBaseServicesTest, TheCurrentLevelsHudIsTheOneTheWorldGivesForIt)
{
    RegisterTestLevelClass();
    Write("Levels/Levels.xml", SaveTestCatalogueXml());
    LevelMgr& levels = m_Game->GetLevelMgr();
    // The doubled slash still has to lead to the file written above with a single one.
    ASSERT_TRUE(levels.Load("Levels//Levels.xml"));
    HUD hud;
    HudWorld* world = new HudWorld();
    world->m_Hud = &hud;
    // Neither a World nor a current level is set at this point; both are needed before the HUD is
    // found below.
    EXPECT_EQ(nullptr, m_Game->GetCurrentLevelHud());  // no World yet
    m_Game->PushState(world, kPlaceBottom);
    levels.SetCurrentLevel(levels.FindLevel("Jungle", LevelSetTypeId("Story"), "J1"));
    ASSERT_NE(nullptr, levels.GetCurrentLevel());
    EXPECT_EQ(&hud, m_Game->GetCurrentLevelHud());
    // The World holds a plain pointer to the HUD on this test's stack, so it is taken off the list
    // here and not left to the teardown, which runs after the HUD is gone.
    m_Game->RemoveAllStates();
    EXPECT_EQ(nullptr, m_Game->GetCurrentLevelHud());
}
