// The hunt's enemies: 30 of them over a long floor while the player stands left of them:
// 8 soldiers (RPG, flamethrower, roaming), 2 jeeps, 2 tanks with their gunners, 2 motorbikes
// with their gunners and riders, a mini track tank, 3 Heli01 with their gunners, 2 shielded
// helicopters and a boss; every helicopter casts its three rays (terrain ahead, ground below,
// ground dust) each frame.
// - BM_HuntEnemyLogicFrame: one frame of their logic without the physics step (each one's
//   update: behaviour, weapons, crews, flight, dust and the left-behind check); budget 0.5 ms.

#include "BenchSupport.h"
#include "HuntGame/Objects/DabbetHunterHelicopters.h"
#include "HuntGame/Objects/DabbetHunterLandVehicles.h"
#include "HuntGame/Objects/DabbetHunterSoldiers.h"
#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestGame/Manager/GameCharacterMgr/GameCharacterMgr.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{

/// The World's live characters, handed the bench's crews and vehicles.
class BenchCharacterMgr : public GameCharacterMgr
{
public:
    using GameCharacterMgr::AdoptCharacter;
};

/// The scene's services, with the World's characters and the vehicles' joints.
class BenchServices : public BenchPhysicsServices
{
public:
    explicit BenchServices(WorldPhysics* physics) : BenchPhysicsServices(physics) {}
    GameCharacterMgr* GetCharacterMgr() override { return &m_Characters; }
    b2Joint* CreateRevoluteJoint(World* world, const b2RevoluteJointDef& definition) override
    {
        return world ? m_Physics->CreateRevoluteJoint(definition) : nullptr;
    }
    void DestroyJoint(World* world, b2Joint* joint) override
    {
        if (world)
            m_Physics->DestroyJoint(joint);
    }
    void ForgetFixture(World* world, KestPhysicsFixture* fixture) override
    {
        if (world)
            m_Physics->ForgetFixture(fixture);
    }
    BenchCharacterMgr m_Characters;
};

/// The behaviour of a key and its class.
struct Key
{
    const char* key;
    const char* className;
};

class HuntEnemyScene
{
public:
    HuntEnemyScene() : m_Platform("HuntEnemyBench", 960, 640), m_Physics(0.0f, -900.0f), m_Services(&m_Physics)
    {
        RegisterEnemyBenchTypes();
        m_Timer.Update(1.0f / 60.0f);
        m_FloorDefinition = new BenchFloorDefinition(kFloorWidth);
        MakeBenchFloor(m_FloorDefinition, kFloorWidth, &m_Layer, &m_Floor);

        // The player, on foot, left of them all.
        CharacterDefinition* hero = Definition("Hero", 20, 40, false, {{"Idle", "EnemyBehaviourIdle"}});
        m_Player = Add<DabbetHunterEnemy>(hero, "Hero", 40.0f, 30.0f, "Idle", true);
        m_Services.m_Player = m_Player;

        CharacterDefinition* soldier = Definition("Soldier", 20, 40, false, {{"Walk", "EnemyBehaviourWalk"}});
        soldier->m_WalkSpeed = 60.0f;
        CharacterDefinition* vehicle =
            Definition("Vehicle", 120, 60, true, {{"EnemyJeepDrive", "EnemyBehaviourEnemyJeepDrive"}});
        CharacterDefinition* tankGunner = Definition(
            "TankGunner", 20, 40, false,
            {{"TankGunnerIdleInTank", "EnemyBehaviourTankGunnerIdleInTank"}, {"TankGunnerShoot", "EnemyBehaviourTankGunnerShoot"}});
        CharacterDefinition* bikeCrew = Definition(
            "BikeCrew", 20, 40, false,
            {{"Motorbike01GunnerShoot", "EnemyBehaviourMotorbike01GunnerShoot"}, {"Motorbike01Ride", "EnemyBehaviourMotorbike01Ride"}});
        CharacterDefinition* heliGunner = Definition(
            "HeliGunner", 20, 40, false,
            {{"Heli01GunnerIdle", "EnemyBehaviourHeli01GunnerIdle"}, {"Heli01GunnerShoot", "EnemyBehaviourHeli01GunnerShoot"}});
        CharacterDefinition* heli = Definition(
            "Heli", 160, 80, true, {{"EnemyHeliHover", "EnemyBehaviourEnemyHeliHover"}, {"HeliSpinDeath", "EnemyBehaviourEnemyHeliSpinDeath"}});

        // Crews first: their vehicles find them free in the World's characters.
        for (int i = 0; i < 2; ++i)
            Crew<DabbetHunterEnemyTank01Gunner>(tankGunner, "Tank01Gunner");
        for (int i = 0; i < 2; ++i)
        {
            Crew<DabbetHunterEnemyMotorbike01Gunner>(bikeCrew, "Motorbike01Gunner");
            Crew<DabbetHunterEnemyMotorbike01Rider>(bikeCrew, "Motorbike01Rider");
        }
        for (int i = 0; i < 3; ++i)
            Crew<DabbetHunterEnemyHeli01Gunner>(heliGunner, "Heli01Gunner");

        float x = 300.0f;
        for (int i = 0; i < 3; ++i, x += 90.0f)
            AddEnemy<DabbetHunterEnemySoldierRPG>(soldier, "SoldierRPG", x, 30.0f, "Walk");
        for (int i = 0; i < 2; ++i, x += 90.0f)
            AddEnemy<DabbetHunterEnemySoldierFlamethrower>(soldier, "SoldierFlamethrower", x, 30.0f, "Walk");
        for (int i = 0; i < 3; ++i, x += 90.0f)
            AddEnemy<DabbetHunterEnemySoldierRoam>(soldier, "SoldierRoam", x, 30.0f, "Walk");
        for (int i = 0; i < 2; ++i, x += 200.0f)
            Vehicle<DabbetHunterEnemyJeep01>(vehicle, "Jeep01", x);
        for (int i = 0; i < 2; ++i, x += 200.0f)
            Vehicle<DabbetHunterEnemyTank01>(vehicle, "Tank01", x);
        for (int i = 0; i < 2; ++i, x += 200.0f)
            Vehicle<DabbetHunterEnemyMotorbike01>(vehicle, "Motorbike01", x);
        Vehicle<DabbetHunterEnemyMiniTrackTank01>(vehicle, "MiniTrackTank01", x);
        x = 500.0f;
        for (int i = 0; i < 3; ++i, x += 250.0f)
            AddEnemy<DabbetHunterEnemyHeli01>(heli, "Heli01", x, 220.0f, "EnemyHeliHover");
        for (int i = 0; i < 2; ++i, x += 250.0f)
            AddEnemy<DabbetHunterEnemyShieldedHeli01>(heli, "ShieldedHeli01", x, 240.0f, "EnemyHeliHover");
        AddEnemy<DabbetHunterEnemyHeliBoss01>(heli, "HeliBoss01", x, 260.0f, "EnemyHeliHover");
    }
    ~HuntEnemyScene()
    {
        // The World's characters go first, as the World lets them go before its own objects.
        m_Services.m_Characters.RemoveAllCharacters();
        DabbetHunterEnemy::ReleaseTargetHint();
        for (KestStrongRef<GameCharacter>& character : m_Characters)
        {
            character->BindTimer(nullptr);
            character->LeaveFollower();
            character->SetParent(nullptr);
        }
        m_Floor->LeaveFollower();
        m_Floor->SetParent(nullptr);
    }

    /// One frame of enemy logic: each enemy's own update (its crews are enemies of their own).
    void Frame()
    {
        for (GameCharacter* enemy : m_Enemies)
        {
            if (enemy->IsActive())
                enemy->Update(WorldToken());
        }
    }

    int CountActive() const
    {
        int active = 0;
        for (GameCharacter* enemy : m_Enemies)
            active += enemy->IsActive() ? 1 : 0;
        return active;
    }

    int64_t CountRays() const { return m_Services.m_Rays; }
    void ResetRays() { m_Services.m_Rays = 0; }

    std::vector<GameCharacter*> m_Enemies;

private:
    static const int kFloorWidth = 8000;

    /// A definition of a width x height body (with the ground-dust emitter when asked) and the
    /// keys, read from its files.
    CharacterDefinition* Definition(const char* name, int width, int height, bool dust, const std::vector<Key>& keys)
    {
        const std::string folder = std::string("Character/") + name + "/";
        m_Platform.MakeFolders({folder});
        const std::string body = "<Entity Type='Box' Name='BodyBox' Width='" + std::to_string(width) + "' Height='" +
                                 std::to_string(height) + "'>" + kBenchCharacterFilter + "</Entity>";
        const std::string emitter =
            dust ? "<Emitter><Resource Identifier='GroundDust' Path='Fx/Dust.xml'/></Emitter>" : "";
        WriteText(m_Platform.root + "/" + folder + "Definition.xml",
                  "<Definition><Params><Physics><Body>" + body + "</Body></Physics>" + emitter +
                      "</Params></Definition>");
        WriteText(m_Platform.root + "/" + folder + "Behaviours.xml", "<Behaviours><BehaviourBase/></Behaviours>");
        CharacterDefinition* definition = new CharacterDefinition();
        m_Definitions.emplace_back(definition);
        if (!definition->Load(name, name, folder.c_str()))
            std::fprintf(stderr, "HuntEnemyBench: %s did not load\n", name);
        definition->LoadResources();
        definition->m_DefaultHealth = 100;
        for (const Key& key : keys)
            definition->AddBehaviour(TypeName(key.key).id, key.className, "", "", "", "", 0, 0.0f, 0.0f);
        return definition;
    }

    template <class T>
    T* Add(CharacterDefinition* definition, const char* name, float x, float y, const char* key, bool player)
    {
        T* character = new T();
        character->m_bManaged = true;
        character->m_bHeapOwned = true;
        m_Characters.emplace_back(character);
        character->SetParent(&m_Layer);
        character->BindTimer(&m_Timer);
        character->Init(name, Vector2(x, y), 0.0f, player ? 1 : -1, definition, player, nullptr);
        if (key)
            character->Respawn(x, y, player ? 1 : -1, TypeName(key), 1);
        return character;
    }

    template <class T>
    void AddEnemy(CharacterDefinition* definition, const char* name, float x, float y, const char* key)
    {
        m_Enemies.push_back(Add<T>(definition, name, x, y, key, false));
    }

    /// A vehicle on the floor, where the helicopters look for vehicles by name.
    template <class T>
    void Vehicle(CharacterDefinition* definition, const char* name, float x)
    {
        T* vehicle = Add<T>(definition, name, x, 40.0f, "EnemyJeepDrive", false);
        vehicle->SetGrounded(true);
        m_Services.m_Characters.AdoptCharacter(vehicle);
        m_Enemies.push_back(vehicle);
    }

    /// An inactive crew member in the World's characters; it updates once its vehicle takes it.
    template <class T>
    void Crew(CharacterDefinition* definition, const char* name)
    {
        T* crew = Add<T>(definition, name, -1000.0f, 500.0f, nullptr, false);
        crew->StopAndDeactivate();
        m_Services.m_Characters.AdoptCharacter(crew);
        m_Enemies.push_back(crew);
    }

    BenchPlatform m_Platform;
    WorldPhysics m_Physics;
    BenchServices m_Services;
    KestTimer m_Timer;
    KestSceneNode m_Layer;
    BenchFloorDefinition* m_FloorDefinition = nullptr;
    KestStrongRef<PhysicsGameObject> m_Floor;
    std::vector<std::unique_ptr<CharacterDefinition>> m_Definitions;
    GameCharacter* m_Player = nullptr;
    std::vector<KestStrongRef<GameCharacter>> m_Characters;
};

void BM_HuntEnemyLogicFrame(benchmark::State& state)
{
    HuntEnemyScene scene;
    scene.ResetRays();
    int64_t frames = 0;
    for (auto _ : state)
    {
        scene.Frame();
        ++frames;
    }
    state.counters["enemies"] = double(scene.m_Enemies.size());
    state.counters["active"] = scene.CountActive();
    // The helicopters' three each, and the jeep drives' own.
    state.counters["rays/frame"] = frames ? double(scene.CountRays()) / double(frames) : 0.0;
}
BENCHMARK(BM_HuntEnemyLogicFrame)->Unit(benchmark::kMicrosecond);

} // namespace
