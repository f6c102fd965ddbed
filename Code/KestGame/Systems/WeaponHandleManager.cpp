#include "KestGame/Systems/WeaponHandleManager.h"

#include <tinyxml.h>

int WeaponHandleManagerInfo::Read(const TiXmlElement* root)
{
    GameObjectInfo::Read(root);
    return FindDefinitionElement(root, "WeaponHandleManagerInfo") ? 1 : 0;
}

const SystemListFormat WeaponHandleManagerManager::kListFormat = {
    "Weapons//WeaponManagers.xml", "WeaponManagerList", "WeaponManagerDefinition", "WeaponList",
    KEST_SYSTEM_TAG("KestGame/Systems/WeaponHandleManager")};
