// The game systems with threading on (every prototype-list append and lookup takes its lock):
// - reading "Weapons//Weapons.xml" with 50 weapons, each with five 10-level upgrade ladders,
//   into a fresh weapon manager: ms per read (the files lie in a tmpfs folder, so they are
//   read from memory);
// - FlushDead over a full live set of 1,024 objects of which 64 have finished: µs per frame
//   (the 64 are made again between frames, outside the timing).

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/File/KestMemoryFileSystem.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"
#include "KestGame/Systems/ProjectileSystem.h"
#include "KestGame/Systems/WeaponSystem.h"
#include "Platform/IPhoneFileSystem.h"
#include "Platform/LinuxThreads.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
const int kWeapons = 50;
const int kLevels = 10;

bool WriteText(const std::string& path, const std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

/// A ladder element of one stat with kLevels levels.
std::string Ladder(const char* stat, const char* valueAttribute)
{
    std::string text = std::string("<") + stat + ">";
    for (int level = 0; level < kLevels; ++level)
    {
        text += "<Upgrade Cost=\"" + std::to_string(100 * (level + 1)) + "\" PremiumCost=\"" + std::to_string(level) +
                "\" ImportTime=\"30\" ImportCost=\"5\" ImportPremiumCost=\"1\" DisplayName=\"Level " +
                std::to_string(level + 1) + "\" SceneGraphPath=\"UI/Icons/Level.xml\" " + valueAttribute + "=\"" +
                std::to_string(level + 2) + "\"/>";
    }
    return text + "</" + stat + ">";
}

/// Threading on and the main file system over a tmpfs folder holding the catalogue and its
/// 50 definitions.
struct Platform
{
    Platform()
    {
        factories.Init();
        SetThreadPrimitiveFactories(&factories);
        SetThreadingEnabled(true);
        memory.Init();
        SetMemFileSystem(&memory);
        struct stat info;
        std::string base = stat("/dev/shm", &info) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/KestGameSystemsBench.XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        root = mkdtemp(buffer.data()) ? buffer.data() : base;
        ok = mkdir((root + "/Weapons").c_str(), 0700) == 0;
        std::string list = "<WeaponList>";
        for (int i = 0; i < kWeapons && ok; ++i)
        {
            const std::string name = "Weapons/Weapon" + std::to_string(i) + ".xml";
            list += "<WeaponDefinition Path=\"" + name + "\"/>";
            std::string definition = "<Definition><WeaponInfo Name=\"Weapon " + std::to_string(i) +
                                     "\" Identifier=\"weapon_" + std::to_string(i) +
                                     "\" Category=\"Machine Gun\" Cost=\"500\" PremiumCost=\"20\">";
            definition += Ladder("CartridgeSize", "CartridgeSize");
            definition += Ladder("CartridgeChangeTime", "CartridgeChangeTime");
            definition += Ladder("DamageAmt", "DamageAmt");
            definition += Ladder("FireDelay", "FireDelay");
            definition += Ladder("BlastRadius", "Radius");
            definition += "</WeaponInfo><Projectile Path=\"Projectiles/Bullet.xml\" DamageAmt=\"10\"/>"
                          "<FireParams FireDelay=\"0.2\" CartridgeSize=\"30\" ArmType=\"rifl\"/></Definition>";
            ok = WriteText(root + "/" + name, definition);
        }
        ok = ok && WriteText(root + "/Weapons/Weapons.xml", list + "</WeaponList>");
        files.SetBundleRoot(root.c_str());
        files.SetDocumentsRoot(root.c_str());
        files.Init();
        SetMainFileSystem(&files);
        KestSceneNode::RegisterType();
    }
    LinuxThreadFactories factories;
    MemFileSystem memory;
    IPhoneFileSystem files;
    std::string root;
    bool ok = false;
};

Platform& GetPlatform()
{
    static Platform s_Platform;
    return s_Platform;
}

ResourceContainer* NewBenchWeapon(void*)
{
    return new GameObject();
}

/// Per read: a fresh manager reads the whole catalogue (every definition read and cached).
void BM_ReadWeaponList(benchmark::State& state)
{
    Platform& platform = GetPlatform();
    if (!platform.ok)
    {
        state.SkipWithError("could not write the catalogue");
        return;
    }
    for (auto _ : state)
    {
        WeaponManager weapons;
        weapons.SetPrototypeFactory(NewBenchWeapon, nullptr);
        if (!weapons.LoadWeaponList() || weapons.GetPrototypeCount() != kWeapons)
        {
            state.SkipWithError("the catalogue did not load");
            return;
        }
        WeaponInfo* last = weapons.FindWeaponInfo(TypeName("weapon_49").id.code);
        if (!last || last->m_FireDelayUpgrades.size() != size_t(kLevels))
        {
            state.SkipWithError("the ladders did not load");
            return;
        }
        benchmark::DoNotOptimize(last);
    }
}
BENCHMARK(BM_ReadWeaponList)->Unit(benchmark::kMillisecond);

class BenchShot : public GameObject
{
public:
    bool m_bFinished = false;
};

class BenchProjectileManager : public ProjectileManager
{
protected:
    int IsLiveObjectFinished(GameObject* object) override { return static_cast<BenchShot*>(object)->m_bFinished; }
};

/// Per frame: the flush of a full live set with 64 finished objects spread over it.
void BM_FlushDeadFullLiveSet(benchmark::State& state)
{
    GetPlatform();
    const int kFinished = 64;
    BenchProjectileManager projectiles;
    std::vector<KestWeakRef<BenchShot>> shots;
    auto fill = [&] {
        while (!projectiles.GetLiveObjects().IsFull())
            shots.push_back(projectiles.CreateLiveObject<BenchShot>("bench", ""));
    };
    fill();
    if (projectiles.GetLiveObjects().GetCount() != ProjectileManager::kMaxLiveProjectiles)
    {
        state.SkipWithError("the live set did not fill");
        return;
    }
    typedef std::chrono::steady_clock Clock;
    for (auto _ : state)
    {
        // Every 16th live object in address order finishes.
        int index = 0;
        for (const auto& entry : projectiles.GetLiveObjects().GetObjects())
        {
            if (index++ % 16 == 0)
                static_cast<BenchShot*>(entry.first)->m_bFinished = true;
        }
        Clock::time_point t0 = Clock::now();
        int flushed = projectiles.FlushDead();
        Clock::time_point t1 = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        if (flushed != kFinished)
        {
            state.SkipWithError("the flush did not remove the finished objects");
            return;
        }
        shots.clear();
        fill();
    }
}
BENCHMARK(BM_FlushDeadFullLiveSet)->UseManualTime()->Unit(benchmark::kMicrosecond);
} // namespace
