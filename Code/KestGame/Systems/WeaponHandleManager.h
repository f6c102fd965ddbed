#pragma once
// The weapon-handle-manager system: the definitions of the objects that hold a character's
// weapons, and the catalogue "Weapons//WeaponManagers.xml".

#include "KestGame/Systems/GameSystem.h"

/// The weapon-handle-manager definition record (it keeps the type name "GameObjectInfo"):
/// the game-object record and the "WeaponHandleManagerInfo" element.
class WeaponHandleManagerInfo : public GameObjectInfo
{
public:
    /// The game-object record's read, then 1 when the root has a "WeaponHandleManagerInfo"
    /// element, else 0.
    int Read(const TiXmlElement* root) override;
};

typedef SystemDefinitionResource<WeaponHandleManagerInfo, 1316> WeaponHandleManagerResource;

/// The game's weapon-handle-manager manager ("WeaponHandleManagerManager").
class WeaponHandleManagerManager : public GameSystemManager<WeaponHandleManagerResource>
{
public:
    static const SystemListFormat kListFormat;

    WeaponHandleManagerManager()
        : GameSystemManager<WeaponHandleManagerResource>("WeaponHandleManagerManager", 0)
    {
    }

    /// Reads "Weapons//WeaponManagers.xml" (a missing list element is reported as 'WeaponList').
    bool LoadWeaponManagerList() { return ReadListFile(kListFormat); }
    int FlushDead() override { return 0; }
    void ClearInstances() override {}
};
