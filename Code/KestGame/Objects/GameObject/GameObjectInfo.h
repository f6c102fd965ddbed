#pragma once
// The definition record every game-object type starts from.
//
// [SECTION] GameObjectInfo: per-type defaults read from "Definition" > "ComponentInfo" > "Params"
// [SECTION] Reading helpers shared by the records of every type
//
// A record is made by the type's resource manager the first time a definition file is
// asked for, read once and shared read-only by every object bound to it. It holds the
// prototype scene graph of the type; each bound object gets its own deep copy.

#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"

#include <cstdint>

class TiXmlElement;
class WeaponInfo;

// ---------------------------------------------------------------------------
// [SECTION] GameObjectInfo
// ---------------------------------------------------------------------------

/// The shared definition of one game-object type (type name "GameObjectInfo").
class GameObjectInfo
{
public:
    /// Bytes of the scene-graph path: at most 511 characters and the terminator.
    enum
    {
        kSceneGraphPathBytes = 512,
    };

    /// Every field at its default (health 100, ZDepth -1, the Can... switches on).
    GameObjectInfo();
    /// Destroys the prototype scene graph.
    virtual ~GameObjectInfo();
    /// The record as a weapon definition, or null for any other kind of record.
    virtual WeaponInfo* AsWeaponInfo() { return nullptr; }

    /// The type name "GameObjectInfo".
    static const TypeName& GetStaticTypeName();
    /// The record's own type name; each record class answers its own.
    virtual const TypeName& GetTypeNameId() const { return GetStaticTypeName(); }
    /// Reads "ComponentInfo" > "Params" of the definition's root element; missing elements and
    /// attributes keep the defaults. Answers 1.
    virtual int Read(const TiXmlElement* root);
    /// Whether the record has a prototype scene graph; 1 here.
    virtual int ShouldLoadSceneGraph() const { return 1; }

    /// Reads SceneGraphPath into the prototype the first time only (when ShouldLoadSceneGraph
    /// answers 1): paused on success, stopped on failure. Answers 1 when the prototype was read
    /// by this call.
    int LoadSceneGraph();
    /// Stores the path; a path of more than 511 characters is refused (logged, false) and the
    /// stored path stays as it was.
    bool SetSceneGraphPath(const char* path);
    const char* GetSceneGraphPath() const { return m_SceneGraphPath; }
    /// The prototype scene graph the objects copy.
    KestSceneNode* GetPrototype() { return &m_Prototype; }
    bool IsSceneGraphLoaded() const { return m_bSceneGraphLoaded; }

    // -- Fields, read by the objects ---------------------------------------------------
    float m_RotationZ;  // degrees
    float m_ZDepth;     // above -1: the z of the object's scene-graph root
    int32_t m_DefaultHealth;
    int32_t m_DefaultScore;
    bool m_bPerformOffScreenCheck;
    bool m_bCanDestroy;
    bool m_bCanTakeHit;
    bool m_bCanReduceHealth;
    bool m_bOnLevelEnterEnable;
    bool m_bApplyScalingBasedOnWorldPosY;
    bool m_bApplyScalingBasedOnWorldPosYOnlyAtInit;
    bool m_bSetZAndFixupSortPriorityBasedOnYPosEnabled;
    bool m_bRayCastDownToTerrainOnYSortPos;
    bool m_bIgnoreWorldBoundsOnYSortPos;
    int32_t m_OffScreenRemovalType;  // kOffScreenRemovalNone, ...Full or ...Left
    float m_ExtendedOffScreenRemovalBounds[3];
    float m_OffScreenTimeBeforeRemoval;  // seconds

protected:
    char m_SceneGraphPath[kSceneGraphPathBytes];
    KestSceneNode m_Prototype;  // embedded: never released through references
    bool m_bSceneGraphLoaded;

private:
    GameObjectInfo(const GameObjectInfo&) = delete;
    GameObjectInfo& operator=(const GameObjectInfo&) = delete;
};

// ---------------------------------------------------------------------------
// [SECTION] Reading helpers
// ---------------------------------------------------------------------------

/// Reads a boolean attribute when present: "true" (any case) or "1" sets it, "false" (any
/// case) or "0" clears it; other text logs "Attribute '%s' not true of false, was '%s'!" and
/// leaves the value alone. Answers true when the value was set.
bool ReadDefinitionBool(const TiXmlElement* element, const char* name, bool* value);
/// Reads a decimal attribute (C atof) when present; true when set.
bool ReadDefinitionFloat(const TiXmlElement* element, const char* name, float* value);
/// Reads an integer attribute (C atoi) when present; true when set.
bool ReadDefinitionInt(const TiXmlElement* element, const char* name, int32_t* value);
/// The first child element of the name (comments and text skipped), or null.
const TiXmlElement* FindDefinitionElement(const TiXmlElement* parent, const char* name);
