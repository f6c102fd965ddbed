/*
 * Reads two kinds of hunt definition from XML: a gallery target's scoring disc and a generator's
 * list of targets. Each Read first lets its base class read the same root, then looks up its own
 * element by type name and takes the values from "Params" below it. The base's result is what the
 * caller gets, whether or not the type's own part was found.
 */
#include "HuntGame/Objects/HuntObjectInfo.h"

#include "KestEngine/Base/Misc/KestAttributeMap.h"

#include <cstring>
#include <tinyxml.h>

DabbetHunterShootingGalleryTargetInfo::DabbetHunterShootingGalleryTargetInfo()
    : m_TargetRadius(0.0f),
      m_TargetSectorCentreOffsetX(0.0f),
      m_TargetSectorCentreOffsetY(0.0f),
      m_DefaultHitScore(0)
{
    for (int i = 0; i < kSectorCount; ++i)
    {
        m_SectorRatios[i] = 0.0f;
        m_SectorScores[i] = 0;
    }
}

const TypeName& DabbetHunterShootingGalleryTargetInfo::GetStaticTypeName()
{
    static const TypeName s_Name("DabbetHunterShootingGalleryTargetInfo");
    return s_Name;
}

int DabbetHunterShootingGalleryTargetInfo::Read(const TiXmlElement* root)
{
    const int result = LevelTimerModifierInfo::Read(root);
    const TiXmlElement* params =
        FindDefinitionElement(FindDefinitionElement(root, "DabbetHunterShootingGalleryTargetInfo"), "Params");
    if (!params)
        return result;
    // The id is rebuilt only when the name was read, so the two stay in step.
    if (GetXmlAttributeString(params, "DirName", &m_DirName))
        m_DirNameId = TypeName(m_DirName.CStr());
    GetXmlAttributeString(params, "DisplayName", &m_DisplayName);
    ReadDefinitionFloat(params, "TargetRadius", &m_TargetRadius);
    ReadDefinitionFloat(params, "TargetSectorCentreOffsetX", &m_TargetSectorCentreOffsetX);
    ReadDefinitionFloat(params, "TargetSectorCentreOffsetY", &m_TargetSectorCentreOffsetY);
    static const char* const kRatioNames[kSectorCount] = {"Sector1Ratio", "Sector2Ratio", "Sector3Ratio"};
    static const char* const kScoreNames[kSectorCount] = {"Sector1Score", "Sector2Score", "Sector3Score"};
    // One index ties ratio to score: i = 0 reads "Sector1Ratio" and "Sector1Score", the bullseye.
    for (int i = 0; i < kSectorCount; ++i)
    {
        ReadDefinitionFloat(params, kRatioNames[i], &m_SectorRatios[i]);
        ReadDefinitionInt(params, kScoreNames[i], &m_SectorScores[i]);
    }
    ReadDefinitionInt(params, "DefaultHitScore", &m_DefaultHitScore);
    return result;
}

const TypeName& DabbetHunterShootingTargetGeneratorInfo::GetStaticTypeName()
{
    static const TypeName s_Name("DabbetHunterShootingTargetGeneratorInfo");
    return s_Name;
}

int DabbetHunterShootingTargetGeneratorInfo::Read(const TiXmlElement* root)
{
    const int result = GameObjectInfo::Read(root);
    // Emptied before the lookup, so reading again replaces the entries instead of appending, and a
    // definition without targets leaves none from an earlier read.
    m_Entries.clear();
    const TiXmlElement* params =
        FindDefinitionElement(FindDefinitionElement(root, "DabbetHunterShootingTargetGeneratorInfo"), "Params");
    const TiXmlElement* list = FindDefinitionElement(params, "TargetList");
    for (const TiXmlElement* target = FindDefinitionElement(list, "Target"); target;
         target = target->NextSiblingElement("Target"))
    {
        const char* className = target->Attribute("ClassName");
        const char* path = target->Attribute("DefinitionPath");
        // An empty attribute counts as missing; the loop goes on, so one incomplete target does
        // not cost the ones after it.
        if (!className || !*className || !path || !*path)
            continue;
        const char* name = target->Attribute("Name");
        ShootingTargetEntry entry;
        entry.m_ClassName = className;
        entry.m_ClassId = TypeName(className);
        // The name is optional, and a std::string must not be assigned a null pointer.
        entry.m_Name = name ? name : "";
        entry.m_DefinitionPath = path;
        // The entry has no constructor to set this flag, so it needs a value before the optional
        // attribute is read.
        entry.m_bDefaultTarget = false;
        ReadDefinitionBool(target, "DefaultTarget", &entry.m_bDefaultTarget);
        m_Entries.push_back(entry);
    }
    return result;
}
