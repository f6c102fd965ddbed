// The missions: the input is the table "Missions/Missions.xml", the player's progress
// "Missions.xml" and the saved contracts "ActiveMissions.xml" (documents folder), separated
// by KEST_FUZZ_SEPARATOR. The manager loads as the game does (the table, then the player's
// files, which it saves again), takes a level's events, and a second manager must load the
// files the first one saved.
#include "KestFuzz.h"

#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestGame/KestGameRegistration.h"
#include "KestGame/Objects/Achievement/MissionManager.h"

#include <cstdio>
#include <cstdlib>

namespace
{
bool Register()
{
    if (!AreEngineTypesRegistered())
        RegisterEngineTypes();
    // The game's conditions, activations and rewards, as the game registers them.
    RegisterGameTypes();
    return RegisterMissionManagerTypes();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KestFuzzEnv();
    static bool s_bTypes = Register();
    if (!s_bTypes)
        return 0;
    std::vector<std::string> parts = KestFuzzSplit(data, size, 3);
    parts.resize(3);
    KestFuzzWriteFile("Missions/Missions.xml", parts[0]);
    KestFuzzWriteFile("Missions.xml", parts[1]);
    KestFuzzWriteFile("ActiveMissions.xml", parts[2]);

    bool saved = false;
    {
        MissionManager manager;
        if (!manager.Load())
            return 0;
        manager.OnLevelEnter();
        manager.OnLevelStart("J1", "Story", "Jungle");
        manager.OnCharacterDeath("Rabbit");
        manager.OnCollectablePickup("Coin");
        manager.OnWeaponUpgrade("Bow", true);
        manager.OnGameObjectDestroyed("Crate");
        manager.OnLevelScore(1000, 0.5f);
        manager.OnLevelComplete(0.5f, 30.0f);
        manager.RefreshCurrentGroup();
        manager.CountCompletedAchievements();
        saved = manager.SaveProgress();
    }
    if (saved)
    {
        MissionManager again;
        if (!again.Load())
        {
            std::fprintf(stderr, "missions: the table no longer loads beside the saved progress\n");
            std::abort();
        }
    }
    return 0;
}
