/*
 * Turns a definition's XML into a record of defaults that objects then read. The constructor gives
 * each field a usable value first, and Read overwrites only those whose attribute is present and
 * accepted, so a sparse definition still yields a complete record. The reading helpers carry that
 * rule: they write through the pointer on success and otherwise leave it alone, which lets Read
 * ignore their answers. Read also stores the scene-graph path and then loads the prototype from
 * it, in that order, because LoadSceneGraph takes its path from the record.
 */
#include "KestGame/Objects/GameObject/GameObjectInfo.h"

#include "KestGame/Objects/GameObject/GameObject.h"  // Required for: GetOffScreenRemovalType()

#include "KestEngine/Base/Misc/KestLog.h"

#include <cstdlib>   // Required for: atof(), atoi()
#include <cstring>   // Required for: strlen(), memcpy()
#include <strings.h>  // Required for: strcasecmp()
#include <tinyxml.h>

// ---------------------------------------------------------------------------
// Reading helpers
// ---------------------------------------------------------------------------

bool ReadDefinitionBool(const TiXmlElement* element, const char* name, bool* value)
{
    // A null element counts as a missing attribute, so callers need no check of their own.
    const char* text = element ? element->Attribute(name) : nullptr;
    if (!text)
        return false;
    // Only the words ignore case, and the whole text must match: "TRUE" and "1" are accepted,
    // while "yes", "01" or "true " with a trailing space end at the log line below.
    if (strcasecmp(text, "true") == 0 || strcmp(text, "1") == 0)
    {
        *value = true;
        return true;
    }
    if (strcasecmp(text, "false") == 0 || strcmp(text, "0") == 0)
    {
        *value = false;
        return true;
    }
    KestLog(2, "Attribute '%s' not true of false, was '%s'!", name, text);
    return false;
}

bool ReadDefinitionFloat(const TiXmlElement* element, const char* name, float* value)
{
    // Unlike the boolean reader, this one does not reject text: atof reads the leading number, so
    // "1.5x" stores 1.5 and "abc" stores 0, both answering true.
    const char* text = element ? element->Attribute(name) : nullptr;
    if (!text)
        return false;
    *value = float(atof(text));
    return true;
}

bool ReadDefinitionInt(const TiXmlElement* element, const char* name, int32_t* value)
{
    // atoi stops at the first character that is not a digit, so "75.9" stores 75 and text without
    // a leading number stores 0.
    const char* text = element ? element->Attribute(name) : nullptr;
    if (!text)
        return false;
    *value = int32_t(atoi(text));
    return true;
}

const TiXmlElement* FindDefinitionElement(const TiXmlElement* parent, const char* name)
{
    // Passing null through lets lookups be nested: a missing outer element makes the whole chain
    // answer null.
    return parent ? parent->FirstChildElement(name) : nullptr;
}

// ---------------------------------------------------------------------------
// GameObjectInfo
// ---------------------------------------------------------------------------

GameObjectInfo::GameObjectInfo()
    : m_RotationZ(0.0f),
      m_ZDepth(-1.0f),
      m_DefaultHealth(100),
      m_DefaultScore(0),
      m_bPerformOffScreenCheck(false),
      m_bCanDestroy(true),
      m_bCanTakeHit(true),
      m_bCanReduceHealth(true),
      m_bOnLevelEnterEnable(true),
      m_bApplyScalingBasedOnWorldPosY(false),
      m_bApplyScalingBasedOnWorldPosYOnlyAtInit(false),
      m_bSetZAndFixupSortPriorityBasedOnYPosEnabled(false),
      m_bRayCastDownToTerrainOnYSortPos(false),
      m_bIgnoreWorldBoundsOnYSortPos(false),
      m_OffScreenRemovalType(kOffScreenRemovalNone),
      m_OffScreenTimeBeforeRemoval(0.0f),
      m_bSceneGraphLoaded(false)
{
    m_ExtendedOffScreenRemovalBounds[0] = 0.0f;
    m_ExtendedOffScreenRemovalBounds[1] = 0.0f;
    m_ExtendedOffScreenRemovalBounds[2] = 0.0f;
    // An empty path makes LoadSceneGraph take its failure branch without trying a file.
    m_SceneGraphPath[0] = '\0';
}

GameObjectInfo::~GameObjectInfo()
{
    // The prototype's children go with it; stop them first so nothing plays on.
    m_Prototype.Stop();
    m_Prototype.RemoveAllChildren();
}

const TypeName& GameObjectInfo::GetStaticTypeName()
{
    static const TypeName s_Name("GameObjectInfo");
    return s_Name;
}

bool GameObjectInfo::SetSceneGraphPath(const char* path)
{
    if (!path)
        path = "";
    size_t length = strlen(path);
    // The terminator needs a byte too: with 512 bytes, a length of 511 fits and 512 is refused.
    // The check comes before the copy, so a refusal leaves the old path intact.
    if (length >= sizeof(m_SceneGraphPath))
    {
        KestLog(3, "ERROR: SceneGraphPath longer than %d characters refused: %.64s...",
                int(sizeof(m_SceneGraphPath)) - 1, path);
        return false;
    }
    memcpy(m_SceneGraphPath, path, length + 1);
    return true;
}

int GameObjectInfo::Read(const TiXmlElement* root)
{
    // Without "Params" nothing below runs, so the prototype is not loaded from here either.
    const TiXmlElement* params = FindDefinitionElement(FindDefinitionElement(root, "ComponentInfo"), "Params");
    if (!params)
        return 1;

    const char* path = params->Attribute("SceneGraphPath");
    // A refused path skips the load, which leaves the one load attempt unspent. A failed load does
    // not stop the remaining attributes from being read.
    if (path && SetSceneGraphPath(path))
        LoadSceneGraph();
    const char* removal = params->Attribute("OffScreenRemovalType");
    if (removal)
        m_OffScreenRemovalType = GetOffScreenRemovalType(removal);

    ReadDefinitionFloat(params, "ExtendedOffScreenRemovalBoundsX", &m_ExtendedOffScreenRemovalBounds[0]);
    ReadDefinitionFloat(params, "ExtendedOffScreenRemovalBoundsY", &m_ExtendedOffScreenRemovalBounds[1]);
    ReadDefinitionFloat(params, "ExtendedOffScreenRemovalBoundsZ", &m_ExtendedOffScreenRemovalBounds[2]);
    ReadDefinitionFloat(params, "OffScreenTimeBeforeRemoval", &m_OffScreenTimeBeforeRemoval);
    ReadDefinitionFloat(params, "RotationZ", &m_RotationZ);
    ReadDefinitionFloat(params, "ZDepth", &m_ZDepth);
    ReadDefinitionInt(params, "DefaultScore", &m_DefaultScore);
    ReadDefinitionInt(params, "DefaultHealth", &m_DefaultHealth);

    ReadDefinitionBool(params, "PerformOffScreenCheck", &m_bPerformOffScreenCheck);
    ReadDefinitionBool(params, "CanTakeHit", &m_bCanTakeHit);
    ReadDefinitionBool(params, "CanDestroy", &m_bCanDestroy);
    ReadDefinitionBool(params, "CanReduceHealth", &m_bCanReduceHealth);
    ReadDefinitionBool(params, "OnLevelEnterEnable", &m_bOnLevelEnterEnable);
    ReadDefinitionBool(params, "ApplyScalingBasedOnWorldPosY", &m_bApplyScalingBasedOnWorldPosY);
    ReadDefinitionBool(params, "ApplyScalingBasedOnWorldPosYOnlyAtInit", &m_bApplyScalingBasedOnWorldPosYOnlyAtInit);
    ReadDefinitionBool(params, "SetZAndFixupSortPriorityBasedOnYPosEnabled",
                       &m_bSetZAndFixupSortPriorityBasedOnYPosEnabled);
    ReadDefinitionBool(params, "RayCastDownToTerrainOnYSortPos", &m_bRayCastDownToTerrainOnYSortPos);
    ReadDefinitionBool(params, "IgnoreWorldBoundsOnYSortPos", &m_bIgnoreWorldBoundsOnYSortPos);
    return 1;
}

int GameObjectInfo::LoadSceneGraph()
{
    if (!ShouldLoadSceneGraph() || m_bSceneGraphLoaded)
        return 0;
    // Set before the attempt, so the flag means "tried" rather than "succeeded": after a failure,
    // later calls answer 0 without reading the file again, even if the path has changed since.
    m_bSceneGraphLoaded = true;
    if (m_SceneGraphPath[0] && m_Prototype.LoadXml(m_SceneGraphPath))
    {
        m_Prototype.Pause();
        return 1;
    }
    // A file that could not be read leaves nothing half-built behind.
    m_Prototype.RemoveAllChildren();
    m_Prototype.Stop();
    return 0;
}
