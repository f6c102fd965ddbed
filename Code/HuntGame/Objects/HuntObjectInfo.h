#pragma once
// The definition records of the hunt game's object types, one per type, each cached by its
// type's resource manager and read from the type's definition files.
//
// Most add nothing to the record they are built on but their own type name: the soy-milk
// modifier keeps the timer modifier's "Time", the creature character, the enemies, the
// terrain-effect object and the trigger volume the physics record, the spawn point the plain
// game-object record.

#include "KestEngine/Base/Misc/KestString.h"
#include "KestGame/Objects/GameObject/GameObjectInfo.h"
#include "KestGame/Objects/LevelObjects/LevelObjectInfo.h"
#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObjectInfo.h"

#include <string>
#include <vector>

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

/// The shooting-gallery target's record: the timer modifier's "Time", then from
/// "DabbetHunterShootingGalleryTargetInfo" > "Params" its kind and its scoring disc: the
/// disc's radius and centre at depth scale 1, the outer radii of the bullseye and the two
/// rings as fractions of the radius, their scores and the score of a hit outside them.
/// Missing attributes stay 0.
class DabbetHunterShootingGalleryTargetInfo : public LevelTimerModifierInfo
{
public:
    enum
    {
        kSectorCount = 3,
    };

    DabbetHunterShootingGalleryTargetInfo();
    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    int Read(const TiXmlElement* root) override;

    KestString m_DirName;  // the kind, a creature name such as "Doe"
    TypeName m_DirNameId;
    KestString m_DisplayName;
    float m_TargetRadius;
    float m_TargetSectorCentreOffsetX;
    float m_TargetSectorCentreOffsetY;
    float m_SectorRatios[kSectorCount];   // bullseye first
    int32_t m_SectorScores[kSectorCount];  // bullseye first
    int32_t m_DefaultHitScore;
};

/// One target a shooting-target generator makes.
struct ShootingTargetEntry
{
    std::string m_ClassName;
    TypeName m_ClassId;
    std::string m_Name;
    std::string m_DefinitionPath;
    bool m_bDefaultTarget;
};

/// The shooting-target generator's record: the game-object record, then the "Target"
/// elements of "DabbetHunterShootingTargetGeneratorInfo" > "Params" > "TargetList"; an
/// entry without "ClassName" or "DefinitionPath" is skipped.
class DabbetHunterShootingTargetGeneratorInfo : public GameObjectInfo
{
public:
    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    int Read(const TiXmlElement* root) override;

    const std::vector<ShootingTargetEntry>& GetEntries() const { return m_Entries; }

private:
    std::vector<ShootingTargetEntry> m_Entries;
};
