#include "HuntGame/Manager/HuntGameRegistration.h"

#include "HuntGame/Objects/DabbetHunterGameCharacter.h"
#include "HuntGame/Objects/DabbetHunterLevelObjects.h"
#include "HuntGame/Objects/DabbetHunterStory.h"
#include "HuntGame/Objects/HuntObjectInfo.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestGame/Objects/ResourceManagers/ObjectTypeRegistration.h"
#include "KestGame/Systems/GameSystemRegistration.h"
#include "KestGame/Systems/WeaponSystem.h"

namespace
{
bool s_bRegistered = false;

/// The manager of a hunt object type whose record is Info, under the row's keys.
template <class Info>
int RegisterHuntObjectManager(const HuntTypeRow& row)
{
    return RegisterObjectManager<Info>(row.m_ManagerType, TypeName(row.m_pName).id, row.m_pManagerName);
}

/// The hunt weapon handle's manager is the framework's weapon catalogue, a second instance
/// found by the hunt weapon handle's FourCC and class name.
int RegisterHuntWeaponHandleManager(const HuntTypeRow& row)
{
    return RegisterSystemManager<WeaponManager>(row.m_ManagerType, row.m_pName, GetGameObjectResourceTypeName().id);
}

// A row for a class (or a table) that joins later: its place in the order, nothing to run yet.
#define HUNT_SLOT(Name) {Name, TypeId(), nullptr, nullptr, nullptr}
// A game-object type: its manager (class name, FourCC, manager name, record); its creators
// follow the manager once the class joins.
#define HUNT_OBJECT(Name, FourCC, ManagerName, Info)                                                                   \
    {Name, TypeId(FourCC), ManagerName, &RegisterHuntObjectManager<Info>, nullptr}

const HuntTypeRow kHuntTypeRows[] = {
    // The hunt's states and HUDs.
    HUNT_SLOT("DabbetHunterKilledADoeState"),
    HUNT_SLOT("DabbetHunterKilledByAPredatorState"),
    HUNT_SLOT("DabbetHunterCharacterTestState"),
    HUNT_SLOT("DabbetHunterCurrentAchievementState"),
    HUNT_SLOT("DabbetHunterHUD"),
    HUNT_SLOT("DabbetHunterRunnerHUD"),
    HUNT_SLOT("DabbetHunterTimedModeHUD"),
    HUNT_SLOT("DabbetHunterPauseMenuState"),
    HUNT_SLOT("DabbetHunterPreHuntState"),
    HUNT_SLOT("DabbetHunterPostHuntState"),
    HUNT_SLOT("DabbetHunterGameCompleteState"),
    HUNT_SLOT("ThemeSelectProgressTable"),
    HUNT_SLOT("DabbetHunterFrontEndState"),
    HUNT_SLOT("SettingsNamesAndConstants"),
    // The soy-milk timer pickup.
    HUNT_OBJECT("SoyMilkLevelTimerModifier", "smlt", "SoyMilkLevelTimerModifierManager",
                SoyMilkLevelTimerModifierInfo),
    // The generated achievement and the achievement nodes.
    HUNT_SLOT("DabbetHunterGeneratedAchievement"),
    HUNT_SLOT("DabbetHunterWeaponAchievementActivation"),
    HUNT_SLOT("ShootingGalleryTargetHitCondition"),
    HUNT_SLOT("DabbetHunterLevelStartCondition"),
    HUNT_SLOT("DabbetHunterLevelAchievementInformation"),
    HUNT_SLOT("LevelModeTables"),
    // The 42 creature behaviours, from DabbetBehaviourBase to SeitanBirdDeath.
    HUNT_SLOT("HuntBehaviours"),
    // The enemies.
    HUNT_OBJECT("DabbetHunterEnemy", "pene", "DabbetHunterEnemyManager", DabbetHunterEnemyInfo),
    HUNT_SLOT("EnemyTextHandle"),
    HUNT_OBJECT("DabbetHunterEnemySoldierRPG", "srpg", "DabbetHunterEnemySoldierRPGMgr",
                DabbetHunterEnemySoldierRPGInfo),
    HUNT_OBJECT("DabbetHunterEnemySoldierFlamethrower", "pesf", "DabbetHunterEnemySoldierFlamethrowerMgr",
                DabbetHunterEnemySoldierFlamethrowerInfo),
    HUNT_OBJECT("DabbetHunterEnemySoldierRoam", "sroa", "DabbetHunterEnemySoldierRoamMgr",
                DabbetHunterEnemySoldierRoamInfo),
    HUNT_OBJECT("DabbetHunterWorm", "worm", "DabbetHunterWormMgr", DabbetHunterWormInfo),
    HUNT_OBJECT("Sheep", "shee", "SheepMgr", SheepInfo),
    HUNT_OBJECT("DabbetHunterSheep", "pshe", "DabbetHunterSheepMgr", DabbetHunterSheepInfo),
    HUNT_OBJECT("DabbetHunterSuperSheep", "pssh", "DabbetHunterSuperSheepMgr", DabbetHunterSuperSheepInfo),
    HUNT_OBJECT("DabbetHunterEnemyLandVehicleBase", "vbas", "DabbetHunterEnemyLandVehicleBaseMgr",
                DabbetHunterEnemyLandVehicleBaseInfo),
    HUNT_OBJECT("DabbetHunterEnemyJeep01", "jeep", "DabbetHunterEnemyJeep01Mgr", DabbetHunterEnemyJeep01Info),
    HUNT_OBJECT("DabbetHunterEnemyTank01Gunner", "petg", "DabbetHunterEnemyTank01GunnerMgr",
                DabbetHunterEnemyTank01GunnerInfo),
    HUNT_OBJECT("DabbetHunterEnemyTank01", "peta", "DabbetHunterEnemyTank01Mgr", DabbetHunterEnemyTank01Info),
    HUNT_OBJECT("DabbetHunterEnemyMotorbike01Rider", "pemr", "DabbetHunterEnemyMotorbike01RiderMgr",
                DabbetHunterEnemyMotorbike01RiderInfo),
    HUNT_OBJECT("DabbetHunterEnemyMotorbike01Gunner", "pemg", "DabbetHunterEnemyMotorbike01GunnerMgr",
                DabbetHunterEnemyMotorbike01GunnerInfo),
    HUNT_OBJECT("DabbetHunterEnemyMotorbike01", "pemo", "DabbetHunterEnemyMotorbike01Mgr",
                DabbetHunterEnemyMotorbike01Info),
    HUNT_OBJECT("DabbetHunterEnemyMiniTrackTank01", "pemt", "DabbetHunterEnemyMiniTrackTank01Mgr",
                DabbetHunterEnemyMiniTrackTank01Info),
    HUNT_OBJECT("DabbetHunterEnemyHeliBase", "hbas", "DabbetHunterEnemyHeliBaseMgr", DabbetHunterEnemyHeliBaseInfo),
    HUNT_OBJECT("DabbetHunterEnemyHeli01", "pehe", "DabbetHunterEnemyHeli01Mgr", DabbetHunterEnemyHeli01Info),
    HUNT_OBJECT("DabbetHunterEnemyHeli01Gunner", "pehg", "DabbetHunterEnemyHeli01GunnerMgr",
                DabbetHunterEnemyHeli01GunnerInfo),
    HUNT_OBJECT("DabbetHunterEnemyShieldedHeli01", "pesh", "DabbetHunterEnemyShieldedHeli01Mgr",
                DabbetHunterEnemyShieldedHeli01Info),
    HUNT_SLOT("ShieldedHeliShieldName"),
    HUNT_OBJECT("DabbetHunterEnemyHeliBoss01", "hbos", "DabbetHunterEnemyHeliBoss01Mgr",
                DabbetHunterEnemyHeliBoss01Info),
    // The first hunt's tutorial steps.
    HUNT_SLOT("DabbetHunterTutorialDragControls"),
    HUNT_SLOT("DabbetHunterDoubleTapZoomIn"),
    HUNT_SLOT("DabbetHunterPressFireToShoot"),
    HUNT_SLOT("DabbetHunterPressFireAgainToKill"),
    HUNT_SLOT("DabbetHunterDoubleTapZoomOut"),
    HUNT_SLOT("DabbetHunterPressReload"),
    HUNT_SLOT("DabbetHunterKillFinalBuck"),
    HUNT_SLOT("DabbetHunterSwitchWeapon"),
    HUNT_SLOT("DabbetHunterDoeWarning"),
    HUNT_SLOT("DabbetHunterRestartLevel"),
    // The story level.
    {"DabbetHunterStory", TypeId(), nullptr, nullptr, &DabbetHunterStory::RegisterType},
    HUNT_SLOT("ControlSchemeNames"),
    // The creature character, then the hunt objects.
    {"DabbetHunterGameCharacter", TypeId("pgch"), "DabbetHunterGameCharacterManager",
     &RegisterHuntObjectManager<DabbetHunterCharacterInfo>, &DabbetHunterGameCharacter::RegisterType},
    HUNT_SLOT("DirectionTables"),
    HUNT_OBJECT("DabbetHunterShootingGalleryTarget", "sgta", "DabbetHunterShootingGalleryTargetManager",
                DabbetHunterShootingGalleryTargetInfo),
    HUNT_OBJECT("DabbetHunterShootingTargetGenerator", "stge", "DabbetHunterShootingTargetGeneratorManager",
                DabbetHunterShootingTargetGeneratorInfo),
    {"DabbetHunterSpawnPoint", TypeId("dhsp"), "DabbetHunterSpawnPointManager",
     &RegisterHuntObjectManager<DabbetHunterSpawnPointInfo>, &DabbetHunterSpawnPoint::RegisterType},
    {"DabbetHunterTerrainEffectObject", TypeId("dhte"), "DabbetHunterTerrainEffectObjectManager",
     &RegisterHuntObjectManager<DabbetHunterTerrainEffectObjectInfo>, &DabbetHunterTerrainEffectObject::RegisterType},
    {"DabbetHunterTriggerVolume", TypeId("ptvo"), "DabbetHunterTriggerVolumeManager",
     &RegisterHuntObjectManager<DabbetHunterTriggerVolumeInfo>, &DabbetHunterTriggerVolume::RegisterType},
    // The virtual controls.
    {"DabbetHunterVirtualControlSystem", TypeId(), nullptr, nullptr, &DabbetHunterVirtualControlSystem::RegisterType},
    // The weapon handle, its manager after the 28 object types'.
    {"DabbetHunterWeaponHandle", TypeId("dhwh"), "WeaponManager", &RegisterHuntWeaponHandleManager,
     &DabbetHunterWeaponHandle::RegisterType},
};

#undef HUNT_SLOT
#undef HUNT_OBJECT
} // namespace

const HuntTypeRow* GetHuntTypeRows(size_t* count)
{
    if (count)
        *count = sizeof(kHuntTypeRows) / sizeof(kHuntTypeRows[0]);
    return kHuntTypeRows;
}

bool RegisterHuntGameTypes()
{
    if (s_bRegistered)
        return true;
    s_bRegistered = true;
    bool allRegistered = true;
    for (const HuntTypeRow& row : kHuntTypeRows)
    {
        // The manager first: the class's FourCC leads the level loader to it.
        if (row.m_pRegisterManager && row.m_pRegisterManager(row) != 1)
        {
            KestLog(3, "Hunt type %s: a manager is registered under its type already; the first stays", row.m_pName);
            allRegistered = false;
        }
        if (row.m_pRegisterClass && !row.m_pRegisterClass())
            allRegistered = false;
    }
    return allRegistered;
}

bool AreHuntGameTypesRegistered()
{
    return s_bRegistered;
}
