// Enemies: 50 enemies walk their roam boxes on a floor while the player stands left of them.
// - BM_EnemyLogicFrame: one frame of enemy logic without the physics step: each enemy's
//   walk behaviour, its weapons' update (aiming at the player), an intercept towards the
//   running player and the roam-box edge check; budget 0.3 ms;
// - BM_ComputeInterceptPoint / BM_InterceptWithStdSqrt: the intercept solve with the engine's
//   fast square root and the same solve with std::sqrt (target ratio at most 1.0).

#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestEngine/Base/Physics/KestPhysicsBaseBody.h"
#include "KestGame/GameStates/WorldPhysics.h"
#include "KestGame/Manager/Game/InterceptPoint.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/Enemy/Enemy.h"
#include "KestGame/Objects/Enemy/EnemyBehaviours.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObject.h"
#include "KestGame/Objects/SpawnPoint/SpawnPoint.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

const int kEnemies = 50;

World* WorldToken()
{
    static char s_Token;
    return reinterpret_cast<World*>(&s_Token);
}

class BenchServices : public GameObjectServices
{
public:
    explicit BenchServices(WorldPhysics* physics) : m_Physics(physics) { m_Previous = SetGameObjectServices(this); }
    ~BenchServices() override { SetGameObjectServices(m_Previous); }
    World* FindWorldState() override { return WorldToken(); }
    GameObject* GetPlayerCharacter() override { return m_Player; }
    b2World* GetPhysicsWorld(World* world) override { return world ? m_Physics->GetBox2DWorld() : nullptr; }
    int RayCastDefault(World* world, const Vector2& from, const Vector2& delta, Vector2* hitPoint,
                       GameObject** hitObject) override
    {
        PhysicsRayCastResult result;
        if (!world || !m_Physics->RayCastDefault(&result, from, delta))
            return 0;
        *hitPoint = result.nearestPoint;
        *hitObject = result.nearestObject;
        return 1;
    }
    GameObject* m_Player = nullptr;

private:
    WorldPhysics* m_Physics;
    GameObjectServices* m_Previous = nullptr;
};

/// A static floor block whose definition the bench keeps.
class FloorDefinition : public KestResource<PhysicsGameObjectInfo>
{
public:
    uint64_t* GetMemoryUsage() override { return &m_Memory; }
    int Load(const char*, const char*, int) override { return 1; }
    void Read(const std::string& xml)
    {
        TiXmlDocument document;
        document.Parse(xml.c_str());
        m_Info.Read(document.FirstChildElement("Definition"));
    }

private:
    uint64_t m_Memory = 0;
};

const char kFilter[] = "<CategoryBits><Bit Type='Character'/></CategoryBits>"
                       "<MaskBits><Bit Type='Terrain'/></MaskBits>";
const char kTerrain[] = "<CategoryBits><Bit Type='Terrain'/></CategoryBits>"
                        "<MaskBits><Bit Type='Character'/></MaskBits><CollisionTypeBits><Bit Type='Solid'/></CollisionTypeBits>";

class EnemyScene
{
public:
    EnemyScene() : m_Physics(0.0f, -900.0f), m_Services(&m_Physics), m_SpawnPoint(new SpawnPoint())
    {
        // Spawning asks the point its settings: a real one of default settings.
        m_SpawnPoint->m_bManaged = true;
        m_SpawnPoint->m_bHeapOwned = true;
        RegisterEngineTypes();
        RegisterPhysicsTypeNames();
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            RegisterBehaviourTypes(kEnemyBehaviours);
        }
        m_Timer.Update(1.0f / 60.0f);
        // One long floor.
        m_Floor = new FloorDefinition();
        m_Floor->Read(std::string("<Definition><Physics><Body><Entity Type='Box' Name='Block' Width='6000' Height='20'>") +
                      kTerrain + "</Entity></Body></Physics></Definition>");
        StaticPhysicsGameObject* floor = new StaticPhysicsGameObject();
        floor->m_bManaged = true;
        floor->m_bHeapOwned = true;
        m_Objects.emplace_back(floor);
        floor->SetParent(&m_Layer);
        floor->SetPosition(3000.0f, 0.0f);
        floor->SetDimensions(6000, 20);
        m_Floor->Bind(floor, "bench");
        floor->Refresh(WorldToken(), nullptr);
        floor->OnLevelEnter(WorldToken(), nullptr);

        m_Definition.reset(new CharacterDefinition());
        TiXmlDocument document;
        document.Parse((std::string("<Params><Physics><Body><Entity Type='Box' Name='BodyBox' Width='20' Height='40'>") +
                        kFilter + "</Entity></Body></Physics></Params>")
                           .c_str());
        m_Definition->GetBody().Read(document.FirstChildElement("Params"));
        m_Definition->m_WalkSpeed = 60.0f;
        m_Definition->AddBehaviour(TypeName("Walk").id, "EnemyBehaviourWalk", "Behaviours/Walk.xml", "", "", "", 0, 0.0f,
                                   0.0f);

        m_PlayerObject = new Enemy();
        m_PlayerObject->m_bManaged = true;
        m_PlayerObject->m_bHeapOwned = true;
        m_Characters.emplace_back(m_PlayerObject);
        m_PlayerObject->SetParent(&m_Layer);
        m_PlayerObject->Init("Hero", Vector2(20.0f, 40.0f), 0.0f, 1, m_Definition.get(), true, nullptr);
        m_Services.m_Player = m_PlayerObject;

        for (int i = 0; i < kEnemies; ++i)
        {
            Enemy* enemy = new Enemy();
            enemy->m_bManaged = true;
            enemy->m_bHeapOwned = true;
            m_Characters.emplace_back(enemy);
            enemy->SetParent(&m_Layer);
            enemy->BindTimer(&m_Timer);
            const float x = 200.0f + 100.0f * float(i);
            enemy->Init("Soldier", Vector2(x, 40.0f), 0.0f, 1, m_Definition.get(), false, m_SpawnPoint.Get());
            enemy->Respawn(x, 40.0f, 1, TypeName("Walk"), 0);
            m_Enemies.push_back(enemy);
        }
    }
    ~EnemyScene()
    {
        for (KestStrongRef<GameCharacter>& character : m_Characters)
        {
            character->BindTimer(nullptr);
            character->LeaveFollower();
            character->SetParent(nullptr);
        }
        for (KestStrongRef<PhysicsGameObject>& object : m_Objects)
        {
            object->LeaveFollower();
            object->SetParent(nullptr);
        }
    }

    /// One frame of enemy logic; the sum of the intercept times keeps the work observable.
    float Frame()
    {
        float sum = 0.0f;
        const float* at = m_PlayerObject->GetWorldPosition();
        const Vector2 player(at[0], at[1]);
        const Vector2 running(120.0f, 0.0f);
        for (Enemy* enemy : m_Enemies)
        {
            enemy->UpdateBehaviour(WorldToken());
            enemy->UpdateWeapons();
            const float* position = enemy->GetWorldPosition();
            Vector2 intercept;
            if (ComputeInterceptPoint2D(player, running, Vector2(position[0], position[1]), 400.0f, &intercept))
                sum += intercept.x;
            enemy->CheckRoamBoxEdges();
        }
        return sum;
    }

    WorldPhysics m_Physics;
    BenchServices m_Services;
    KestStrongRef<SpawnPoint> m_SpawnPoint;
    KestTimer m_Timer;
    KestSceneNode m_Layer;
    FloorDefinition* m_Floor = nullptr;
    std::unique_ptr<CharacterDefinition> m_Definition;
    Enemy* m_PlayerObject = nullptr;
    std::vector<Enemy*> m_Enemies;
    std::vector<KestStrongRef<GameCharacter>> m_Characters;
    std::vector<KestStrongRef<PhysicsGameObject>> m_Objects;
};

void BM_EnemyLogicFrame(benchmark::State& state)
{
    EnemyScene scene;
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.Frame());
    static const TypeName s_Walk("EnemyBehaviourWalk");
    int walking = 0;
    for (Enemy* enemy : scene.m_Enemies)
        walking += enemy->IsInBehaviourClass(s_Walk) ? 1 : 0;
    state.counters["enemies"] = kEnemies;
    state.counters["walking"] = walking;
}
BENCHMARK(BM_EnemyLogicFrame)->Unit(benchmark::kMicrosecond);

/// The same solve as ComputeInterceptPoint with std::sqrt.
int InterceptWithStdSqrt(const Vector3& target, const Vector3& velocity, const Vector3& shooter, float speed,
                         Vector3* out)
{
    const Vector3 v(target.x - shooter.x, target.y - shooter.y, target.z - shooter.z);
    const float a = velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z - speed * speed;
    const float b = 2.0f * (velocity.x * v.x + velocity.y * v.y + velocity.z * v.z);
    const float c = v.x * v.x + v.y * v.y + v.z * v.z;
    const float discriminant = b * b - 4.0f * a * c;
    if (discriminant < 0.0f)
        return 0;
    const float root = std::sqrt(discriminant);
    const float t1 = a != 0.0f ? (-b + root) / (2.0f * a) : 0.0f;
    const float t2 = a != 0.0f ? (-b - root) / (2.0f * a) : 0.0f;
    float t;
    if (t1 < 0.0f && t2 < 0.0f)
        return 0;
    if (t2 < 0.0f)
        t = t1;
    else if (t1 >= 0.0f && t1 < t2)
        t = t1;
    else
        t = t2;
    if (!(t > 0.0f))
        return 0;
    *out = Vector3(target.x + t * velocity.x, target.y + t * velocity.y, target.z + t * velocity.z);
    return 1;
}

template <int (*Solve)(const Vector3&, const Vector3&, const Vector3&, float, Vector3*)>
void RunIntercepts(benchmark::State& state)
{
    std::vector<Vector3> targets;
    for (int i = 0; i < 256; ++i)
        targets.push_back(Vector3(100.0f + float(i * 7 % 300), float(i * 13 % 200), 0.0f));
    const Vector3 velocity(-40.0f, 10.0f, 0.0f);
    size_t i = 0;
    for (auto _ : state)
    {
        Vector3 out;
        benchmark::DoNotOptimize(Solve(targets[i & 255], velocity, Vector3(), 300.0f, &out));
        benchmark::DoNotOptimize(out);
        ++i;
    }
}

void BM_ComputeInterceptPoint(benchmark::State& state)
{
    RunIntercepts<ComputeInterceptPoint>(state);
}
BENCHMARK(BM_ComputeInterceptPoint);

void BM_InterceptWithStdSqrt(benchmark::State& state)
{
    RunIntercepts<InterceptWithStdSqrt>(state);
}
BENCHMARK(BM_InterceptWithStdSqrt);

} // namespace
