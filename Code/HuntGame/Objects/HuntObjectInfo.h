#pragma once
// The definition records of the hunt game's object types, one per type, each cached by its
// type's resource manager and read from the type's definition files.
//
// Most add nothing to the record they are built on but their own type name: the soy-milk
// modifier keeps the timer modifier's "Time", the creature character, the enemies, the
// terrain-effect object and the trigger volume the physics record, the spawn point the plain
// game-object record.

#include "KestGame/Objects/GameObject/GameObjectInfo.h"
#include "KestGame/Objects/LevelObjects/LevelObjectInfo.h"
#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObjectInfo.h"

KEST_LEVEL_OBJECT_INFO(SoyMilkLevelTimerModifierInfo, LevelTimerModifierInfo)

// The enemies.
KEST_LEVEL_OBJECT_INFO(DabbetHunterEnemyInfo, PhysicsGameObjectInfo)
KEST_LEVEL_OBJECT_INFO(DabbetHunterEnemySoldierRPGInfo, PhysicsGameObjectInfo)
KEST_LEVEL_OBJECT_INFO(DabbetHunterEnemySoldierFlamethrowerInfo, PhysicsGameObjectInfo)
KEST_LEVEL_OBJECT_INFO(DabbetHunterEnemySoldierRoamInfo, PhysicsGameObjectInfo)
KEST_LEVEL_OBJECT_INFO(DabbetHunterWormInfo, PhysicsGameObjectInfo)
KEST_LEVEL_OBJECT_INFO(SheepInfo, PhysicsGameObjectInfo)
KEST_LEVEL_OBJECT_INFO(DabbetHunterSheepInfo, PhysicsGameObjectInfo)
KEST_LEVEL_OBJECT_INFO(DabbetHunterSuperSheepInfo, PhysicsGameObjectInfo)
KEST_LEVEL_OBJECT_INFO(DabbetHunterEnemyLandVehicleBaseInfo, PhysicsGameObjectInfo)
KEST_LEVEL_OBJECT_INFO(DabbetHunterEnemyJeep01Info, PhysicsGameObjectInfo)
KEST_LEVEL_OBJECT_INFO(DabbetHunterEnemyTank01GunnerInfo, PhysicsGameObjectInfo)
KEST_LEVEL_OBJECT_INFO(DabbetHunterEnemyTank01Info, PhysicsGameObjectInfo)
KEST_LEVEL_OBJECT_INFO(DabbetHunterEnemyMotorbike01RiderInfo, PhysicsGameObjectInfo)
KEST_LEVEL_OBJECT_INFO(DabbetHunterEnemyMotorbike01GunnerInfo, PhysicsGameObjectInfo)
KEST_LEVEL_OBJECT_INFO(DabbetHunterEnemyMotorbike01Info, PhysicsGameObjectInfo)
KEST_LEVEL_OBJECT_INFO(DabbetHunterEnemyMiniTrackTank01Info, PhysicsGameObjectInfo)
KEST_LEVEL_OBJECT_INFO(DabbetHunterEnemyHeliBaseInfo, PhysicsGameObjectInfo)
KEST_LEVEL_OBJECT_INFO(DabbetHunterEnemyHeli01Info, PhysicsGameObjectInfo)
KEST_LEVEL_OBJECT_INFO(DabbetHunterEnemyHeli01GunnerInfo, PhysicsGameObjectInfo)
KEST_LEVEL_OBJECT_INFO(DabbetHunterEnemyShieldedHeli01Info, PhysicsGameObjectInfo)
KEST_LEVEL_OBJECT_INFO(DabbetHunterEnemyHeliBoss01Info, PhysicsGameObjectInfo)

// The creature character and the hunt objects.
KEST_LEVEL_OBJECT_INFO(DabbetHunterCharacterInfo, PhysicsGameObjectInfo)
KEST_LEVEL_OBJECT_INFO(DabbetHunterSpawnPointInfo, GameObjectInfo)
KEST_LEVEL_OBJECT_INFO(DabbetHunterTerrainEffectObjectInfo, PhysicsGameObjectInfo)
KEST_LEVEL_OBJECT_INFO(DabbetHunterTriggerVolumeInfo, PhysicsGameObjectInfo)

// The shooting-gallery target (the timer modifier's record and its geometry and scores) and
// the shooting-target generator (its target list) read fields of their own; until those
// readers join, their definitions read as the records they are built on.
KEST_LEVEL_OBJECT_INFO(DabbetHunterShootingGalleryTargetInfo, LevelTimerModifierInfo)
KEST_LEVEL_OBJECT_INFO(DabbetHunterShootingTargetGeneratorInfo, GameObjectInfo)
