/*
 * Runs the game layer's start-up registration from one ordered table. Each row pairs an optional
 * manager function with a class or table function, and RegisterHuntGameTypes walks the rows from
 * first to last, calling the manager function before the other one. The manager functions take
 * their keys from the row handed to them, so a type's FourCC and names are written once, in the
 * table. Refusals are gathered into one result and do not stop the walk. A process-wide flag makes
 * the walk happen once.
 */
#include "HuntGame/Manager/HuntGameRegistration.h"

#include "HuntGame/GameStates/DabbetHunterCharacterTestState.h"
#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndState.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterCurrentAchievementState.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterOutcomePopUps.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPauseMenuState.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPostHuntState.h"
#include "HuntGame/GameStates/Hunt/DabbetHunterPreHuntState.h"
#include "HuntGame/GameStates/HUD/DabbetHunterHUD.h"
#include "HuntGame/Manager/DabbetHunterContracts.h"
#include "HuntGame/Manager/DabbetHunterMissions.h"
#include "HuntGame/Manager/HuntStartupTables.h"
#include "HuntGame/Objects/DabbetBehaviours.h"
#include "HuntGame/Objects/DabbetHunterAnimals.h"
#include "HuntGame/Objects/DabbetHunterCamera.h"
#include "HuntGame/Objects/DabbetHunterGameCharacter.h"
#include "HuntGame/Objects/DabbetHunterHelicopters.h"
#include "HuntGame/Objects/DabbetHunterLandVehicles.h"
#include "HuntGame/Objects/DabbetHunterLevelObjects.h"
#include "HuntGame/Objects/DabbetHunterShootingGallery.h"
#include "HuntGame/Objects/DabbetHunterSoldiers.h"
#include "HuntGame/Objects/DabbetHunterStory.h"
#include "HuntGame/Objects/DabbetHunterTutorialSteps.h"
#include "HuntGame/Objects/HuntObjectInfo.h"
#include "HuntGame/Objects/SoyMilkLevelTimerModifier.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestGame/Objects/ResourceManagers/ObjectTypeRegistration.h"
#include "KestGame/Systems/GameSystemRegistration.h"
#include "KestGame/Systems/WeaponSystem.h"

namespace
{
// Raised at the start of the walk and not cleared again here, so a process registers its types
// once. It records that the walk was begun, not that each row succeeded.
bool s_bRegistered = false;

/// The manager of a hunt object type whose record is Info, under the row's keys.
template <class Info>
int RegisterHuntObjectManager(const HuntTypeRow& row)
{
    // The row supplies the keys and the template argument the record type. For the row
    // "DabbetHunterWorm" this registers a manager of DabbetHunterWormInfo under FourCC 'worm', the
    // id of TypeName("DabbetHunterWorm") and the manager name "DabbetHunterWormMgr". The pairing
    // of Info with the class rests on the table alone, so a copied row needs its template argument
    // changed along with its strings.
    return RegisterObjectManager<Info>(row.m_ManagerType, TypeName(row.m_pName).id, row.m_pManagerName);
}

/// The hunt weapon handle's manager is the framework's weapon catalogue, a second instance
/// found by the hunt weapon handle's FourCC and class name.
int RegisterHuntWeaponHandleManager(const HuntTypeRow& row)
{
    // Unlike the template above, this passes the class name as a string and the id of the
    // game-object resource type name, and it does not read the row's m_pManagerName.
    return RegisterSystemManager<WeaponManager>(row.m_ManagerType, row.m_pName, GetGameObjectResourceTypeName().id);
}

// A class without a manager: only its creators.
#define HUNT_CLASS(Name, RegisterClass) {Name, TypeId(), nullptr, nullptr, RegisterClass}
// A process-wide table of the game layer, built at its place in the order.
#define HUNT_TABLE(Name, Build) {Name, TypeId(), nullptr, nullptr, Build}

// The fields of a row are the class name, the FourCC, the manager's class name, the manager
// function and the class function. Both macros fill only the first and the last; the empty
// TypeId() is never used as a key, because the manager function beside it is null. A new object
// type needs a FourCC that no earlier manager holds, or its manager is refused. The record type
// need not follow the class name: DabbetHunterGameCharacter uses DabbetHunterCharacterInfo. Moving
// a row changes when its step runs relative to the tables built between the classes.
const HuntTypeRow kHuntTypeRows[] = {
    // The hunt's states and HUDs.
    HUNT_CLASS("DabbetHunterKilledADoeState", &DabbetHunterKilledADoeState::RegisterType),
    HUNT_CLASS("DabbetHunterKilledByAPredatorState", &DabbetHunterKilledByAPredatorState::RegisterType),
    HUNT_CLASS("DabbetHunterCharacterTestState", &DabbetHunterCharacterTestState::RegisterType),
    HUNT_CLASS("DabbetHunterCurrentAchievementState", &DabbetHunterCurrentAchievementState::RegisterType),
    HUNT_CLASS("DabbetHunterHUD", &RegisterHuntHudType<DabbetHunterHUD>),
    HUNT_CLASS("DabbetHunterRunnerHUD", &RegisterHuntHudType<DabbetHunterRunnerHUD>),
    HUNT_CLASS("DabbetHunterTimedModeHUD", &RegisterHuntHudType<DabbetHunterTimedModeHUD>),
    HUNT_CLASS("DabbetHunterPauseMenuState", &DabbetHunterPauseMenuState::RegisterType),
    HUNT_CLASS("DabbetHunterPreHuntState", &DabbetHunterPreHuntState::RegisterType),
    HUNT_CLASS("DabbetHunterPostHuntState", &DabbetHunterPostHuntState::RegisterType),
    HUNT_CLASS("DabbetHunterGameCompleteState", &DabbetHunterGameCompleteState::RegisterType),
    HUNT_TABLE("ThemeSelectProgressTable", &InitThemeSelectProgressTable),
    HUNT_CLASS("DabbetHunterFrontEndState", &DabbetHunterFrontEndState::RegisterType),
    HUNT_TABLE("SettingsNamesAndConstants", &InitHuntNamesAndConstants),
    // The soy-milk timer pickup.
    {"SoyMilkLevelTimerModifier", TypeId("smlt"), "SoyMilkLevelTimerModifierManager",
     &RegisterHuntObjectManager<SoyMilkLevelTimerModifierInfo>, &SoyMilkLevelTimerModifier::RegisterType},
    // The generated achievement and the achievement nodes.
    HUNT_CLASS("DabbetHunterGeneratedAchievement", &DabbetHunterGeneratedAchievement::RegisterType),
    HUNT_CLASS("DabbetHunterWeaponAchievementActivation", &DabbetHunterWeaponAchievementActivation::RegisterType),
    HUNT_CLASS("ShootingGalleryTargetHitCondition", &ShootingGalleryTargetHitCondition::RegisterType),
    HUNT_CLASS("DabbetHunterLevelStartCondition", &DabbetHunterLevelStartCondition::RegisterType),
    HUNT_CLASS("DabbetHunterLevelAchievementInformation", &DabbetHunterLevelAchievementInformation::RegisterType),
    HUNT_TABLE("LevelModeTables", &InitLevelModeTables),
    // The 42 creature behaviours, from DabbetBehaviourBase to SeitanBirdDeath.
    {"HuntBehaviours", TypeId(), nullptr, nullptr, &RegisterHuntBehaviours},
    // The enemies.
    {"DabbetHunterEnemy", TypeId("pene"), "DabbetHunterEnemyManager",
     &RegisterHuntObjectManager<DabbetHunterEnemyInfo>, &DabbetHunterEnemy::RegisterType},
    HUNT_TABLE("EnemyTextHandle", &DabbetHunterEnemy::InitTargetHint),
    {"DabbetHunterEnemySoldierRPG", TypeId("srpg"), "DabbetHunterEnemySoldierRPGMgr",
     &RegisterHuntObjectManager<DabbetHunterEnemySoldierRPGInfo>, &DabbetHunterEnemySoldierRPG::RegisterType},
    {"DabbetHunterEnemySoldierFlamethrower", TypeId("pesf"), "DabbetHunterEnemySoldierFlamethrowerMgr",
     &RegisterHuntObjectManager<DabbetHunterEnemySoldierFlamethrowerInfo>,
     &DabbetHunterEnemySoldierFlamethrower::RegisterType},
    {"DabbetHunterEnemySoldierRoam", TypeId("sroa"), "DabbetHunterEnemySoldierRoamMgr",
     &RegisterHuntObjectManager<DabbetHunterEnemySoldierRoamInfo>, &DabbetHunterEnemySoldierRoam::RegisterType},
    {"DabbetHunterWorm", TypeId("worm"), "DabbetHunterWormMgr",
     &RegisterHuntObjectManager<DabbetHunterWormInfo>, &DabbetHunterWorm::RegisterType},
    {"Sheep", TypeId("shee"), "SheepMgr",
     &RegisterHuntObjectManager<SheepInfo>, &Sheep::RegisterType},
    {"DabbetHunterSheep", TypeId("pshe"), "DabbetHunterSheepMgr",
     &RegisterHuntObjectManager<DabbetHunterSheepInfo>, &DabbetHunterSheep::RegisterType},
    {"DabbetHunterSuperSheep", TypeId("pssh"), "DabbetHunterSuperSheepMgr",
     &RegisterHuntObjectManager<DabbetHunterSuperSheepInfo>, &DabbetHunterSuperSheep::RegisterType},
    {"DabbetHunterEnemyLandVehicleBase", TypeId("vbas"), "DabbetHunterEnemyLandVehicleBaseMgr",
     &RegisterHuntObjectManager<DabbetHunterEnemyLandVehicleBaseInfo>, &DabbetHunterEnemyLandVehicleBase::RegisterType},
    {"DabbetHunterEnemyJeep01", TypeId("jeep"), "DabbetHunterEnemyJeep01Mgr",
     &RegisterHuntObjectManager<DabbetHunterEnemyJeep01Info>, &DabbetHunterEnemyJeep01::RegisterType},
    {"DabbetHunterEnemyTank01Gunner", TypeId("petg"), "DabbetHunterEnemyTank01GunnerMgr",
     &RegisterHuntObjectManager<DabbetHunterEnemyTank01GunnerInfo>, &DabbetHunterEnemyTank01Gunner::RegisterType},
    {"DabbetHunterEnemyTank01", TypeId("peta"), "DabbetHunterEnemyTank01Mgr",
     &RegisterHuntObjectManager<DabbetHunterEnemyTank01Info>, &DabbetHunterEnemyTank01::RegisterType},
    {"DabbetHunterEnemyMotorbike01Rider", TypeId("pemr"), "DabbetHunterEnemyMotorbike01RiderMgr",
     &RegisterHuntObjectManager<DabbetHunterEnemyMotorbike01RiderInfo>,
     &DabbetHunterEnemyMotorbike01Rider::RegisterType},
    {"DabbetHunterEnemyMotorbike01Gunner", TypeId("pemg"), "DabbetHunterEnemyMotorbike01GunnerMgr",
     &RegisterHuntObjectManager<DabbetHunterEnemyMotorbike01GunnerInfo>,
     &DabbetHunterEnemyMotorbike01Gunner::RegisterType},
    {"DabbetHunterEnemyMotorbike01", TypeId("pemo"), "DabbetHunterEnemyMotorbike01Mgr",
     &RegisterHuntObjectManager<DabbetHunterEnemyMotorbike01Info>, &DabbetHunterEnemyMotorbike01::RegisterType},
    {"DabbetHunterEnemyMiniTrackTank01", TypeId("pemt"), "DabbetHunterEnemyMiniTrackTank01Mgr",
     &RegisterHuntObjectManager<DabbetHunterEnemyMiniTrackTank01Info>, &DabbetHunterEnemyMiniTrackTank01::RegisterType},
    {"DabbetHunterEnemyHeliBase", TypeId("hbas"), "DabbetHunterEnemyHeliBaseMgr",
     &RegisterHuntObjectManager<DabbetHunterEnemyHeliBaseInfo>, &DabbetHunterEnemyHeliBase::RegisterType},
    {"DabbetHunterEnemyHeli01", TypeId("pehe"), "DabbetHunterEnemyHeli01Mgr",
     &RegisterHuntObjectManager<DabbetHunterEnemyHeli01Info>, &DabbetHunterEnemyHeli01::RegisterType},
    {"DabbetHunterEnemyHeli01Gunner", TypeId("pehg"), "DabbetHunterEnemyHeli01GunnerMgr",
     &RegisterHuntObjectManager<DabbetHunterEnemyHeli01GunnerInfo>, &DabbetHunterEnemyHeli01Gunner::RegisterType},
    {"DabbetHunterEnemyShieldedHeli01", TypeId("pesh"), "DabbetHunterEnemyShieldedHeli01Mgr",
     &RegisterHuntObjectManager<DabbetHunterEnemyShieldedHeli01Info>, &DabbetHunterEnemyShieldedHeli01::RegisterType},
    HUNT_TABLE("ShieldedHeliShieldName", &InitShieldedHeliShieldName),
    {"DabbetHunterEnemyHeliBoss01", TypeId("hbos"), "DabbetHunterEnemyHeliBoss01Mgr",
     &RegisterHuntObjectManager<DabbetHunterEnemyHeliBoss01Info>, &DabbetHunterEnemyHeliBoss01::RegisterType},
    // The first hunt's tutorial steps.
    HUNT_CLASS("DabbetHunterTutorialDragControls", &DabbetHunterTutorialDragControls::RegisterType),
    HUNT_CLASS("DabbetHunterDoubleTapZoomIn", &DabbetHunterDoubleTapZoomIn::RegisterType),
    HUNT_CLASS("DabbetHunterPressFireToShoot", &DabbetHunterPressFireToShoot::RegisterType),
    HUNT_CLASS("DabbetHunterPressFireAgainToKill", &DabbetHunterPressFireAgainToKill::RegisterType),
    HUNT_CLASS("DabbetHunterDoubleTapZoomOut", &DabbetHunterDoubleTapZoomOut::RegisterType),
    HUNT_CLASS("DabbetHunterPressReload", &DabbetHunterPressReload::RegisterType),
    HUNT_CLASS("DabbetHunterKillFinalBuck", &DabbetHunterKillFinalBuck::RegisterType),
    HUNT_CLASS("DabbetHunterSwitchWeapon", &DabbetHunterSwitchWeapon::RegisterType),
    HUNT_CLASS("DabbetHunterDoeWarning", &DabbetHunterDoeWarning::RegisterType),
    HUNT_CLASS("DabbetHunterRestartLevel", &DabbetHunterRestartLevel::RegisterType),
    // The story level.
    {"DabbetHunterStory", TypeId(), nullptr, nullptr, &DabbetHunterStory::RegisterType},
    HUNT_TABLE("ControlSchemeNames", &InitControlSchemeNames),
    // The creature character, then the hunt objects.
    {"DabbetHunterGameCharacter", TypeId("pgch"), "DabbetHunterGameCharacterManager",
     &RegisterHuntObjectManager<DabbetHunterCharacterInfo>, &DabbetHunterGameCharacter::RegisterType},
    HUNT_TABLE("DirectionTables", &InitialiseCompassTable),
    {"DabbetHunterShootingGalleryTarget", TypeId("sgta"), "DabbetHunterShootingGalleryTargetManager",
     &RegisterHuntObjectManager<DabbetHunterShootingGalleryTargetInfo>, &DabbetHunterShootingGalleryTarget::RegisterType},
    {"DabbetHunterShootingTargetGenerator", TypeId("stge"), "DabbetHunterShootingTargetGeneratorManager",
     &RegisterHuntObjectManager<DabbetHunterShootingTargetGeneratorInfo>,
     &DabbetHunterShootingTargetGenerator::RegisterType},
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

#undef HUNT_CLASS
#undef HUNT_TABLE
} // namespace

// Gives read access to the order without running any of it. The array has no terminating row, so a
// caller that walks it needs the count; null is accepted from one that does not.
const HuntTypeRow* GetHuntTypeRows(size_t* count)
{
    // Derived from the array's own size, so adding or removing a row needs no second edit.
    if (count)
        *count = sizeof(kHuntTypeRows) / sizeof(kHuntTypeRows[0]);
    return kHuntTypeRows;
}

// There is no rollback: a refused row leaves the registrations made before it in place, and the
// rows after it still get their turn.
bool RegisterHuntGameTypes()
{
    // A repeat call answers true whatever the first one returned, so a caller that cares about
    // refusals must keep the first result.
    if (s_bRegistered)
        return true;
    // Raised before the loop rather than after it, so a call made from inside one of the row
    // functions would return at once instead of starting the table over.
    s_bRegistered = true;
    // Starts true and is only ever lowered, so a refusal in an early row survives the successes
    // after it.
    bool allRegistered = true;
    // Array position alone decides the order. The step "LevelModeTables", for example, runs after
    // the achievement node classes are entered and before the first enemy's manager is created.
    for (const HuntTypeRow& row : kHuntTypeRows)
    {
        // The manager first: the class's FourCC leads the level loader to it.
        if (row.m_pRegisterManager && row.m_pRegisterManager(row) != 1)
        {
            // Reached when the manager function returned anything but 1. Were two rows given
            // FourCC 'worm', the second would get 0: the first manager keeps the key, this line
            // names the second row, and the second class is still registered below.
            KestLog(3, "Hunt type %s: a manager is registered under its type already; the first stays", row.m_pName);
            allRegistered = false;
        }
        // Runs even when the row's manager was refused. Table rows come through here too, so a
        // build function has to return true or the whole start-up counts as refused.
        if (row.m_pRegisterClass && !row.m_pRegisterClass())
            allRegistered = false;
    }
    return allRegistered;
}

// Answers from the flag alone, so it is already true while the rows are being worked through, and
// stays true after a run in which something was refused.
bool AreHuntGameTypesRegistered()
{
    return s_bRegistered;
}
