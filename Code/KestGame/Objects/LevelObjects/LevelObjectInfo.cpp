/*
 * Reads the base physics record, then the timer modifier's "Time" value; when its "Params" element
 * is not found, m_Time keeps the value it had.
 */
#include "KestGame/Objects/LevelObjects/LevelObjectInfo.h"

#include <tinyxml.h>

const TypeName& LevelTimerModifierInfo::GetStaticTypeName()
{
    static const TypeName s_Name("LevelTimerModifierInfo");
    return s_Name;
}

int LevelTimerModifierInfo::Read(const TiXmlElement* root)
{
    const int result = PhysicsGameObjectInfo::Read(root);
    const TiXmlElement* params = FindDefinitionElement(FindDefinitionElement(root, "LevelTimerModifierInfo"), "Params");
    if (params)
        ReadDefinitionFloat(params, "Time", &m_Time);
    return result;
}
