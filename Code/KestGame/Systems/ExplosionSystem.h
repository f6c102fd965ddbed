#pragma once
// The explosion system: explosion definitions, the catalogue "Explosions//Explosions.xml" and
// the live explosions (at most 512).

#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObjectInfo.h"
#include "KestGame/Systems/GameSystem.h"

/// The explosion definition record: the physics record and the "ExplosionInfo" element. It
/// answers the type name of the dynamic physics record it extends,
/// "DynamicPhysicsGameObjectInfo".
class ExplosionInfo : public PhysicsGameObjectInfo
{
public:
    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    /// The physics record's read, then 1 when the root has an "ExplosionInfo" element, else 0.
    int Read(const TiXmlElement* root) override;
};

typedef SystemDefinitionResource<ExplosionInfo, 1412> ExplosionResource;

/// The game's explosion manager ("ExplosionManager").
class ExplosionManager : public GameSystemManager<ExplosionResource>
{
public:
    static const size_t kMaxLiveExplosions = 512;
    static const SystemListFormat kListFormat;

    ExplosionManager() : GameSystemManager<ExplosionResource>("ExplosionManager", kMaxLiveExplosions) {}

    /// Reads "Explosions//Explosions.xml".
    bool LoadExplosionList() { return ReadListFile(kListFormat); }
};
