/*
 * Takes ownership of object managers until static destruction, and feeds the game-object node
 * registry to the parameter dump.
 */
#include "KestGame/Objects/ResourceManagers/ObjectTypeRegistration.h"

#include "KestEngine/Base/Misc/KestParameterDoc.h"

#include <memory>
#include <vector>

void KeepObjectManager(KestResourceManager* manager)
{
    static std::vector<std::unique_ptr<KestResourceManager>> s_Managers;
    s_Managers.emplace_back(manager);
}

bool DumpGameObjectParameters(FileHandle handle)
{
    return DumpParameters(NodeTypeRegistry<GameObject>::Instance(), handle);
}
