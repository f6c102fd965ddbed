// Enemies: 50 enemies walk their roam boxes on a floor while the player stands left of them.
// - BM_EnemyLogicFrame: one frame of enemy logic without the physics step: each enemy's
//   walk behaviour, its weapons' update (aiming at the player), an intercept towards the
//   running player and the roam-box edge check; budget 0.3 ms;
// - BM_ComputeInterceptPoint / BM_InterceptWithStdSqrt: the intercept solve with the engine's
//   fast square root and the same solve with std::sqrt (target ratio at most 1.0).

#include "BenchSupport.h"
#include "KestEngine/Base/Misc/KestTimer.h"
#include "KestGame/Manager/Game/InterceptPoint.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/Enemy/Enemy.h"
#include "KestGame/Objects/SpawnPoint/SpawnPoint.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

// The enemies start 100 units apart from x = 200, so the last one starts at 200 + 100 * 49 = 5100.
// With 59 enemies the last would start at 6000, the same number as the floor width, so change the
// two constants together.
const int kEnemies = 50;

const int kFloorWidth = 6000;

// Builds the floor, a player and the walking enemies once; Frame then drives the enemies by hand
// without stepping m_Physics. Characters are owned by m_Characters, while m_Enemies and
// m_PlayerObject are plain pointers into it and stay valid only as long as those references are
// held.
class EnemyScene
{
public:
    EnemyScene() : m_Physics(0.0f, -900.0f), m_Services(&m_Physics), m_SpawnPoint(new SpawnPoint())
    {
        // Spawning asks the point its settings: a real one of default settings.
        m_SpawnPoint->m_bManaged = true;
        m_SpawnPoint->m_bHeapOwned = true;
        // The behaviour class is named by a string further down, so the types are registered
        // before any definition or enemy refers to them.
        RegisterEnemyBenchTypes();
        // The timer is advanced once here and not again in Frame, so the enemies bound to it see
        // the same 1/60 s step however long the benchmark runs.
        m_Timer.Update(1.0f / 60.0f);
        // One long floor.
        m_Floor = new BenchFloorDefinition(kFloorWidth);
        // An empty reference is added first so that MakeBenchFloor can fill it in place. The
        // address of back() is good only until the vector grows again.
        m_Objects.emplace_back();
        MakeBenchFloor(m_Floor, kFloorWidth, &m_Layer, &m_Objects.back());

        m_Definition.reset(new CharacterDefinition());
        TiXmlDocument document;
        // The definition is parsed from memory, so the scene needs no file for the body. The
        // joined string is a temporary that lives until Parse returns.
        document.Parse((std::string("<Params><Physics><Body><Entity Type='Box' Name='BodyBox' Width='20' Height='40'>") +
                        kBenchCharacterFilter + "</Entity></Body></Physics></Params>")
                           .c_str());
        m_Definition->GetBody().Read(document.FirstChildElement("Params"));
        m_Definition->m_WalkSpeed = 60.0f;
        m_Definition->AddBehaviour(TypeName("Walk").id, "EnemyBehaviourWalk", "Behaviours/Walk.xml", "", "", "", 0, 0.0f,
                                   0.0f);

        // The player is an Enemy too, but is initialised with the flag true and no spawn point,
        // and is left out of m_Enemies. Frame therefore reads its position but never runs its
        // behaviour or weapons.
        m_PlayerObject = new Enemy();
        m_PlayerObject->m_bManaged = true;
        m_PlayerObject->m_bHeapOwned = true;
        m_Characters.emplace_back(m_PlayerObject);
        m_PlayerObject->SetParent(&m_Layer);
        m_PlayerObject->Init("Hero", Vector2(20.0f, 40.0f), 0.0f, 1, m_Definition.get(), true, nullptr);
        // Set before the loop, so the services already know the player while the enemies are
        // initialised and respawned.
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
            // Respawn names the same "Walk" id that AddBehaviour registered in the definition
            // above; the two have to match for the enemies to start walking.
            enemy->Respawn(x, 40.0f, 1, TypeName("Walk"), 0);
            m_Enemies.push_back(enemy);
        }
    }
    // Unhooks the characters and floor objects from the timer, their followers and the layer while
    // all of these still exist. The members are destroyed only after this body, so an object kept
    // alive by some other reference is not left bound to a dead timer or layer.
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
        // The position is copied into a vector before the loop, so all enemies in a frame aim at
        // the same player position.
        const float* at = m_PlayerObject->GetWorldPosition();
        const Vector2 player(at[0], at[1]);
        // A made-up running speed for the intercept only; the player object itself is not moved by
        // it.
        const Vector2 running(120.0f, 0.0f);
        for (Enemy* enemy : m_Enemies)
        {
            enemy->UpdateBehaviour(WorldToken());
            enemy->UpdateWeapons();
            const float* position = enemy->GetWorldPosition();
            Vector2 intercept;
            // The point is added only when the solve succeeds, so an unsolved intercept
            // contributes nothing to the sum.
            if (ComputeInterceptPoint2D(player, running, Vector2(position[0], position[1]), 400.0f, &intercept))
                sum += intercept.x;
            enemy->CheckRoamBoxEdges();
        }
        return sum;
    }

    WorldPhysics m_Physics;
    BenchPhysicsServices m_Services;
    KestStrongRef<SpawnPoint> m_SpawnPoint;
    KestTimer m_Timer;
    KestSceneNode m_Layer;
    BenchFloorDefinition* m_Floor = nullptr;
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
    // Counted after the timed loop as a check on the load: a "walking" counter below "enemies"
    // means that some enemies left the walk, and the time no longer describes 50 walkers.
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
    // With v the offset from shooter to target, the solve looks for the time t at which |v +
    // velocity * t| = speed * t. Squaring both sides gives a * t * t + b * t + c = 0 with the
    // three coefficients below.
    const Vector3 v(target.x - shooter.x, target.y - shooter.y, target.z - shooter.z);
    const float a = velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z - speed * speed;
    const float b = 2.0f * (velocity.x * v.x + velocity.y * v.y + velocity.z * v.z);
    const float c = v.x * v.x + v.y * v.y + v.z * v.z;
    const float discriminant = b * b - 4.0f * a * c;
    // No real root means the shot can never meet the target; out is left untouched.
    if (discriminant < 0.0f)
        return 0;
    const float root = std::sqrt(discriminant);
    // When target and shot are equally fast, a is 0 and the division is skipped. Both times become
    // 0, and the test for t > 0 further down then returns 0.
    const float t1 = a != 0.0f ? (-b + root) / (2.0f * a) : 0.0f;
    const float t2 = a != 0.0f ? (-b - root) / (2.0f * a) : 0.0f;
    float t;
    if (t1 < 0.0f && t2 < 0.0f)
        return 0;
    // Takes the earliest time that is not negative. For target (100, 0), velocity (-40, 10),
    // shooter at the origin and speed 300, t1 is about -0.385 and t2 about 0.294, so t2 is used
    // and the point is about (88.2, 2.9).
    if (t2 < 0.0f)
        t = t1;
    else if (t1 >= 0.0f && t1 < t2)
        t = t1;
    else
        t = t2;
    // Written as a negated comparison so that a NaN time is rejected along with zero.
    if (!(t > 0.0f))
        return 0;
    *out = Vector3(target.x + t * velocity.x, target.y + t * velocity.y, target.z + t * velocity.z);
    return 1;
}

// The solver is a template argument, so each benchmark gets its own loop with the function known
// at compile time, and both run over identical inputs.
template <int (*Solve)(const Vector3&, const Vector3&, const Vector3&, float, Vector3*)>
void RunIntercepts(benchmark::State& state)
{
    std::vector<Vector3> targets;
    // Spreads the targets over x from 100 to 399 and y from 0 to 199; i = 50 gives (150, 50). The
    // count must stay a power of two because the loop wraps with i & 255, so pass 256 starts again
    // at target 0.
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
