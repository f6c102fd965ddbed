/*
 * Gives all instantiations of the resource template one shared type name.
 */
#include "KestGame/Objects/ResourceManagers/GameObjectResourceBase.h"

const TypeName& GetGameObjectResourceTypeName()
{
    static const TypeName s_Name("GameObjectResourceBase");
    return s_Name;
}
