// The game systems' list files: the first byte chooses the list (weapons, weapon managers,
// camera shakes, particles, emitters, explosions, projectiles), the rest is the list file
// and, after KEST_FUZZ_SEPARATOR, the definition "Defs/Def.xml" its entries may name. A
// game reads the list the way the first start of play does.
#include "KestFuzz.h"

#include "KestGame/KestGameRegistration.h"
#include "KestGame/Manager/Game/GameTestStates.h"
#include "KestGame/Manager/Game/cGame.h"
#include "KestGame/Objects/GameObject/GameObject.h"

#include <memory>

namespace
{
ResourceContainer* NewPrototype(void*)
{
    return new GameObject();
}

class SystemsGame : public cGame
{
public:
    LoadingScreen* CreateLoadingScreen() override { return new InstantLoadingScreen(); }
    bool Read(int which)
    {
        switch (which)
        {
        case 0: return LoadWeaponList("Weapons//Weapons.xml");
        case 1: return LoadWeaponManagerList("Weapons//WeaponManagers.xml");
        case 2: return LoadCameraShakeList();
        case 3: return LoadParticleList();
        case 4: return LoadEmitterList();
        case 5: return LoadExplosionList();
        default: return LoadProjectileList();
        }
    }
};

const char* const kLists[] = {"Weapons/Weapons.xml",       "Weapons/WeaponManagers.xml",
                              "CameraShakes/CameraShakes.xml", "Particles/Particles.xml",
                              "Particles/Emitters/Emitters.xml", "Explosions/Explosions.xml",
                              "Projectiles/Projectiles.xml"};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KestFuzzEnv();
    static bool s_bTypes = RegisterGameTypes();
    (void)s_bTypes;
    if (size < 1)
        return 0;
    const int which = data[0] % 7;
    std::vector<std::string> parts = KestFuzzSplit(data + 1, size - 1, 2);
    parts.resize(2);
    for (const char* list : kLists)
        KestFuzzRemoveFile(list);
    KestFuzzWriteFile(kLists[which], parts[0]);
    KestFuzzWriteFile("Defs/Def.xml", parts[1]);

    std::unique_ptr<SystemsGame> game(new SystemsGame());
    GameSystems& systems = game->GetSystems();
    systems.m_WeaponManager.SetPrototypeFactory(NewPrototype, nullptr);
    systems.m_ProjectileManager.SetPrototypeFactory(NewPrototype, nullptr);
    game->Read(which);
    systems.m_WeaponManager.FindWeaponInfo(TypeName("bow").id.code);
    systems.m_ProjectileManager.FindPrototype("Defs/Def.xml");
    return 0;
}
