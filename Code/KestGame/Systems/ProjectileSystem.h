#pragma once
// The projectile system: projectile definitions, the catalogue "Projectiles//Projectiles.xml"
// with its path map, and the live projectiles (at most 1024).

#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObjectInfo.h"
#include "KestGame/Systems/GameSystem.h"

#include <map>
#include <string>

/// The projectile definition record (type name "ProjectileInfo"): the physics record and the
/// "ProjectileInfo" element.
class ProjectileInfo : public PhysicsGameObjectInfo
{
public:
    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    /// The physics record's read, then 1 when the root has a "ProjectileInfo" element, else 0.
    int Read(const TiXmlElement* root) override;
};

typedef SystemDefinitionResource<ProjectileInfo, 1580> ProjectileResource;

/// The game's projectile manager ("ProjectileManager").
class ProjectileManager : public GameSystemManager<ProjectileResource>
{
public:
    static const size_t kMaxLiveProjectiles = 1024;
    static const SystemListFormat kListFormat;

    ProjectileManager() : GameSystemManager<ProjectileResource>("ProjectileManager", kMaxLiveProjectiles) {}

    /// Reads "Projectiles//Projectiles.xml"; every bound prototype also enters the path map.
    bool LoadProjectileList() { return ReadListFile(kListFormat); }
    /// The prototype listed last under the path's full path, or null.
    GameObject* FindPrototype(const char* path);

protected:
    void OnPrototypeBound(const char* path, ResourceContainer* prototype) override;

private:
    std::map<std::string, GameObject*> m_PathMap;  // the prototype list holds them
};
