// 1,024 projectiles in flight (no contacts) in the World's physics world, per frame of 1/60 s:
// - "steps_to_box2d": CPU time of the projectiles' 'time' steps over the CPU time of the Box2D
//   step of the same bodies in the same run (target at most 1.0);
// - the whole frame (Box2D step, the projectiles' steps and the flush): ms per frame (budget 3 ms).

#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestEngine/Base/Physics/KestPhysicsBaseBody.h"
#include "KestGame/GameStates/WorldPhysics.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Systems/GameSystems.h"
#include "Platform/IPhoneFileSystem.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
// Launches a grid of identical bullets through the projectile manager and measures the two parts
// of their frame separately. Platform prepares what lasts for the whole process: type
// registration, file systems and the bullet's definition on disk. Each call of the benchmark
// function then makes its own physics world, systems and services, and installs the services
// globally until it ends. An iteration steps Box2D, then the timer the projectiles are bound to,
// then flushes the dead; the live count is checked before and after the loop.
const int kProjectiles = 1024;
const float kFrame = 1.0f / 60.0f;

bool WriteText(const std::string& path, const std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose stands first so the file is closed even after a short write. A failed close also
    // counts as failure, since buffered bytes may only reach the disk then.
    return std::fclose(file) == 0 && written;
}

// Processor time of the whole process, all threads together, so time spent waiting is left out. A
// reading of 3 s and 500,000,000 ns becomes 3.5.
double CpuSeconds()
{
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// No World is built here: the address of a static byte serves as a unique non-null pointer. It may
// be compared or tested for null, but never dereferenced.
World* WorldToken()
{
    static char s_Token;
    return reinterpret_cast<World*>(&s_Token);
}

/// The game as the projectiles see it: a World with its physics world and the game's systems;
/// everything is on screen.
class FlightServices : public GameObjectServices
{
public:
    World* FindWorldState() override { return WorldToken(); }
    b2World* GetPhysicsWorld(World* world) override { return world ? m_Physics : nullptr; }
    GameSystems* GetGameSystems() override { return m_Systems; }
    int IsBoxOnScreen(const Vector3&, const Vector3&) override { return 1; }

    b2World* m_Physics = nullptr;
    GameSystems* m_Systems = nullptr;
};

/// The projectile definition in a tmpfs folder as the main file system.
struct Platform
{
    Platform()
    {
        RegisterEngineTypes();
        RegisterPhysicsTypeNames();
        memory.Init();
        SetMemFileSystem(&memory);
        struct stat info;
        // Without /dev/shm the folder goes under /tmp, which may be on a real disk.
        std::string base = stat("/dev/shm", &info) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/KestProjectileFlightBench.XXXXXX";
        // mkdtemp writes the chosen name into its argument, so the pattern is copied to a writable
        // buffer with its own terminator.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        root = mkdtemp(buffer.data()) ? buffer.data() : base;
        // The definition is written only if its folder could be made, and ok reports both steps;
        // the benchmark skips itself when ok is false.
        ok = mkdir((root + "/Projectiles").c_str(), 0700) == 0 &&
             WriteText(root + "/Projectiles/Bullet.xml",
                       "<Definition><Physics><Body><Entity Type='Circle' Radius='2' Density='1'>"
                       "<CategoryBits><Bit Type='Projectile'/></CategoryBits></Entity></Body></Physics>"
                       "<ProjectileInfo Name='Bullet'><Range Distance='100000'/></ProjectileInfo></Definition>");
        files.SetBundleRoot(root.c_str());
        files.SetDocumentsRoot(root.c_str());
        files.Init();
        SetMainFileSystem(&files);
    }
    MemFileSystem memory;
    IPhoneFileSystem files;
    std::string root;
    bool ok = false;
};

// Built on the first call and kept until the process exits, because the benchmark library may call
// the benchmark function several times and the global file systems keep pointing into this object.
Platform& GetPlatform()
{
    static Platform s_Platform;
    return s_Platform;
}

void BM_ProjectilesInFlight(benchmark::State& state)
{
    if (!GetPlatform().ok)
    {
        state.SkipWithError("could not write the projectile definition");
        return;
    }
    WorldPhysics physics(0.0f, 0.0f);
    GameSystems systems(nullptr);
    FlightServices services;
    services.m_Physics = physics.GetBox2DWorld();
    services.m_Systems = &systems;
    GameObjectServices* previous = SetGameObjectServices(&services);
    KestTimer timer;
    for (int i = 0; i < kProjectiles; ++i)
    {
        // Fills a 32 by 32 grid with a spacing of 40: shot 33 starts at (40, 40) and the last at
        // (1240, 1240). With a radius of 2 and the same motion for all, neighbours do not meet.
        const Vector2 at(float(i % 32) * 40.0f, float(i / 32) * 40.0f);
        const Vector2 direction(0.6f, 0.8f);
        KestWeakRef<GameObject> shot = systems.m_ProjectileManager.CreateProjectile(
            "Projectiles/Bullet.xml", nullptr, at, direction, Vector2(60.0f, 80.0f), Vector2(0.0f, 0.0f),
            Vector2(0.0f, 0.0f), ProjectileManager::kKeepGravityScale, -1, 0.0f);
        // A failed launch leaves the weak reference empty; the loop stops and the count check
        // below reports it.
        if (!shot.Get())
            break;
        // Binding to this local timer is what lets timer.Update step the shots inside the measured
        // interval.
        shot->BindTimer(&timer);
    }
    if (systems.m_ProjectileManager.GetLiveObjects().GetCount() != size_t(kProjectiles))
    {
        // services is a local object, so the early exit must also put the previous global pointer
        // back.
        SetGameObjectServices(previous);
        state.SkipWithError("the projectiles were not all launched");
        return;
    }

    double box2d = 0.0;
    double steps = 0.0;
    for (auto _ : state)
    {
        const double t0 = CpuSeconds();
        physics.Step(kFrame);
        const double t1 = CpuSeconds();
        timer.Update(kFrame);
        const double t2 = CpuSeconds();
        // Flushing falls after the last clock reading: it counts in the frame's time but in
        // neither of the two sums.
        systems.m_ProjectileManager.FlushDead();
        box2d += t1 - t0;
        steps += t2 - t1;
    }
    // A shot lost on the way would have made the later frames cheaper, so the run is marked as
    // failed.
    if (systems.m_ProjectileManager.GetLiveObjects().GetCount() != size_t(kProjectiles))
        state.SkipWithError("projectiles left the flight");
    const ProjectileHandle* any =
        static_cast<ProjectileHandle*>(systems.m_ProjectileManager.GetLiveObjects().GetObjects().begin()->first);
    // One shot stands for all: an age above zero shows that the timer reached it, and a body that
    // it takes part in the physics.
    if (!(any->GetAge() > 0.0f) || !any->GetBox2DBody())
        state.SkipWithError("the projectiles were not stepped");
    state.counters["steps_to_box2d"] = box2d > 0.0 ? steps / box2d : 0.0;
    // Seconds are turned into microseconds and averaged over the iterations: 0.5 s over 1,000
    // frames reads as 500.
    state.counters["steps_us"] = benchmark::Counter(steps * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["box2d_us"] = benchmark::Counter(box2d * 1e6, benchmark::Counter::kAvgIterations);
    // The shots are cleared while the services and the physics world still exist; only then is the
    // previous pointer put back.
    systems.m_ProjectileManager.ClearInstances();
    SetGameObjectServices(previous);
}
BENCHMARK(BM_ProjectilesInFlight)->Unit(benchmark::kMillisecond);
}  // namespace
