/*
 * Holds a generator's settings and its list of collectable kinds, read from an XML definition. The
 * constructor sets defaults, Read replaces them from the Params element, and AppendEntry stores
 * one entry per usable Collectable element. The generator turns each entry into a group when it
 * binds its scene graph, so reading has to come first.
 */
#include "KestGame/Objects/CollectableGenerator/CollectableGeneratorInfo.h"

#include <climits>  // Required for: INT_MAX
#include <tinyxml.h>

// As they stand, the defaults repeat without end: a new group 12 after the last was collected, no
// timeout (0 switches it off) and no collection limit (INT_MAX).
CollectableGeneratorInfo::CollectableGeneratorInfo()
    : m_bEnableCollectableOnLevelEnter(true),
      m_bRefreshIfNewTypeIsSameAsActive(false),
      m_bAlwaysGenerateNew(false),
      m_bCanReGenerate(true),
      m_bDisplayTimer(true),
      m_ReGenerateTime(12.0f),
      m_AutoReGenerateTime(0.0f),
      m_StopRegenerationAfterCollectionTotal(INT_MAX)
{
}

CollectableGeneratorInfo::~CollectableGeneratorInfo() {}

const TypeName& CollectableGeneratorInfo::GetStaticTypeName()
{
    static const TypeName s_Name("CollectableGeneratorInfo");
    return s_Name;
}

void CollectableGeneratorInfo::AppendEntry(const char* className, const char* name, const char* definitionPath)
{
    std::unique_ptr<CollectableListInfo> entry(new CollectableListInfo());
    // Null becomes empty, since a std::string cannot be assigned from a null pointer.
    entry->className = className ? className : "";
    entry->name = name ? name : "";
    entry->definitionPath = definitionPath ? definitionPath : "";
    entry->classId = TypeName(entry->className.c_str());
    entry->nameId = TypeName(entry->name.c_str());
    m_Entries.push_back(std::move(entry));
}

// Returns 0 only for a null root. A definition without Params still succeeds, with the defaults
// and no entries added.
int CollectableGeneratorInfo::Read(const TiXmlElement* root)
{
    if (!root)
        return 0;
    GameObjectInfo::Read(root);

    const TiXmlElement* params =
        FindDefinitionElement(FindDefinitionElement(root, "CollectableGeneratorInfo"), "Params");
    if (!params)
        return 1;
    ReadDefinitionBool(params, "EnableCollectableOnLevelEnter", &m_bEnableCollectableOnLevelEnter);
    ReadDefinitionBool(params, "CanReGenerate", &m_bCanReGenerate);
    ReadDefinitionBool(params, "DisplayTimer", &m_bDisplayTimer);
    ReadDefinitionBool(params, "AlwaysGenerateNew", &m_bAlwaysGenerateNew);
    ReadDefinitionFloat(params, "ReGenerateTime", &m_ReGenerateTime);
    ReadDefinitionFloat(params, "AutoReGenerateTime", &m_AutoReGenerateTime);
    ReadDefinitionInt(params, "StopRegenerationAfterCollectionTotal", &m_StopRegenerationAfterCollectionTotal);
    ReadDefinitionBool(params, "RefreshIfNewTypeIsSameAsActive", &m_bRefreshIfNewTypeIsSameAsActive);

    const TiXmlElement* list = FindDefinitionElement(params, "CollectableList");
    for (const TiXmlElement* item = FindDefinitionElement(list, "Collectable"); item;
         item = item->NextSiblingElement("Collectable"))
    {
        const char* className = item->Attribute("ClassName");
        const char* name = item->Attribute("Name");
        const char* path = item->Attribute("DefinitionPath");
        // An element without a class or a path is skipped, because CollectableList::Create could
        // make nothing from it.
        if (!className || !*className || !path || !*path)
            continue;
        AppendEntry(className, (name && *name) ? name : className, path);
    }
    return 1;
}
