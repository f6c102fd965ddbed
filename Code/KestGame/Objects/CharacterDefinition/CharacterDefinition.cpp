/*
 * Builds a character's description from the XML files in its directory and hands out its
 * behaviours. Load stores the names and calls ReadDefinition, which reads the parameters and
 * resource lists from Definition.xml and then the behaviour set from Behaviours.xml. Sprites,
 * sounds, emitters and scene graphs stay paths until LoadResources, and UnloadResources releases
 * them while keeping the paths for another load. Later, CanAffordBehaviour tests the energy and
 * PickBehaviour draws one variant of a behaviour. The definition owns the records in its maps and
 * deletes them in its destructor.
 */
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"

#include "KestGame/Manager/Game/GameSettings.h"                  // Required for: the bounce force and collision damage defaults
#include "KestGame/Manager/Game/cGameBase.h"                     // Required for: UsesBehaviourEnergy()
#include "KestGame/Manager/GameObjectSystem/GameObjectSystem.h"  // Required for: GetLayerDepthRange()
#include "KestGame/Objects/GameObject/GameObjectServices.h"      // Required for: the emitter loader

#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestTinyXml.h"

#include <cstdio>     // Required for: snprintf()
#include <cstring>    // Required for: strcmp()
#include <strings.h>  // Required for: strcasecmp()
#include <tinyxml.h>

namespace
{
// ---------------------------------------------------------------------------
// Small readers
// ---------------------------------------------------------------------------

/// The attribute's text, or null when absent.
const char* Text(const TiXmlElement* element, const char* name)
{
    // Accepts a null element, so the result of a failed search can be passed straight in. The text
    // belongs to the XML document and is valid only as long as that lives.
    return element ? element->Attribute(name) : nullptr;
}

/// The attribute's text, or "" when absent.
const char* TextOrEmpty(const TiXmlElement* element, const char* name)
{
    const char* text = Text(element, name);
    // Never returns null, so callers can test the first character and treat a missing attribute
    // like an empty one.
    return text ? text : "";
}

/// Stores the attribute's text when present.
void ReadString(const TiXmlElement* element, const char* name, KestString* value)
{
    // A missing attribute leaves the old value, but one that is present and empty replaces it with
    // an empty string.
    if (const char* text = Text(element, name))
        value->Assign(text);
}

/// The next sibling element after element, whatever its name (comments and text skipped).
const TiXmlElement* NextElement(const TiXmlElement* element)
{
    return element ? element->NextSiblingElement() : nullptr;
}

bool FileExistsInBundle(const char* path)
{
    KestFileSystem* files = GetMainFileSystem();
    // A null or empty path, or no file system, counts as a file that does not exist, so callers
    // need no tests of their own.
    return path && path[0] && files && files->FileExists(path, FileLocationBundle);
}

/// Hides a node that is visible (its subtree's transforms marked dirty).
void HideNode(KestSceneNode* node)
{
    if (node->IsVisible())
        KestSceneNode::SetVisible(node, false);
}

// ---------------------------------------------------------------------------
// The character-type table
// ---------------------------------------------------------------------------

typedef std::map<uint32_t, int32_t> NameTable;

NameTable& CharacterTypeTable()
{
    // Created on the first call, which makes the table usable whatever the order of static
    // initialisation.
    static NameTable s_Table;
    return s_Table;
}

/// The names of the table stay interned for the life of the program.
struct CharacterTypeNames
{
    KestStringRef names[4];
};

} // namespace

void BuildCharacterTypeTable()
{
    // The position of a name is the value stored for it: Land 0, Air 1, LandVehicle 2, AirVehicle
    // 3. Changing the order changes the type that definitions end up with.
    static CharacterTypeNames s_Names = {{KestStringRef("Land"), KestStringRef("Air"), KestStringRef("LandVehicle"),
                                          KestStringRef("AirVehicle")}};
    NameTable& table = CharacterTypeTable();
    // GetCharacterType calls this before each lookup, so the table is filled once and later calls
    // leave here.
    if (!table.empty())
        return;
    for (int32_t value = 0; value < 4; ++value)
        table[s_Names.names[value].GetHash()] = value;
}

// ---------------------------------------------------------------------------
// BehaviourDefinition
// ---------------------------------------------------------------------------

BehaviourDefinition::BehaviourDefinition(const TypeName& className, const char* sceneGraphPath,
                                         const char* spritePath, const char* sfxPath, int32_t damageIssueAmount)
    : m_ClassName(className),
      m_SpritePath(spritePath ? spritePath : ""),
      m_SceneGraphPath(sceneGraphPath ? sceneGraphPath : ""),
      m_SfxPath(sfxPath ? sfxPath : ""),
      m_DamageIssueAmount(damageIssueAmount)
{
}

BehaviourDefinition::~BehaviourDefinition()
{
    UnloadResources();
}

void BehaviourDefinition::LoadResources()
{
    // Skipped when the graph already has children, as reading it again would add to them. A graph
    // that was read is paused; without a path or after a failed read it is stopped.
    if (m_SceneGraph.GetChildCount() == 0)
    {
        if (!m_SceneGraphPath.IsEmpty() && m_SceneGraph.LoadXml(m_SceneGraphPath.CStr()))
            m_SceneGraph.Pause();
        else
            m_SceneGraph.Stop();
    }
    // Unlike the scene graph, the sprite and the sound are loaded on each call. The flag in
    // CharacterDefinition::LoadResources keeps that from being repeated.
    if (!m_SpritePath.IsEmpty())
        m_Sprite.Load(m_SpritePath.CStr());
    if (!m_SfxPath.IsEmpty())
        m_Sfx.Load(m_SfxPath.CStr());
}

void BehaviourDefinition::UnloadResources()
{
    // Emptying the graph also brings its child count back to 0, which is what lets LoadResources
    // read it again.
    m_SceneGraph.RemoveAllChildren();
    m_SceneGraph.Stop();
    m_Sprite.RemoveAllChildren();
    m_Sprite.Stop();
    m_Sfx.RemoveAllChildren();
    m_Sfx.Stop();
}

// ---------------------------------------------------------------------------
// BehaviourBaseDefinition
// ---------------------------------------------------------------------------

BehaviourBaseDefinition::BehaviourBaseDefinition(float energyRequired, float energyCost)
    : m_EnergyRequiredToChangeBehaviour(energyRequired), m_EnergyCostOfBehaviour(energyCost)
{
}

BehaviourBaseDefinition::~BehaviourBaseDefinition()
{
    // The variants are held as plain pointers and belong to this entry, so clearing the vector
    // alone would leak them.
    for (size_t i = 0; i < m_Variants.size(); ++i)
        delete m_Variants[i];
    m_Variants.clear();
}

BehaviourDefinition* BehaviourBaseDefinition::PickClass(float* energyCost) const
{
    // The cost is written before the test for variants, so the caller gets it even when null is
    // returned. A null energyCost means the caller does not want it.
    if (energyCost)
        *energyCost = m_EnergyCostOfBehaviour;
    if (m_Variants.empty())
        return nullptr;
    // The remainder picks the index: a draw of 7 with 3 variants gives 1. The test for an empty
    // list must stay ahead of this, as it would otherwise divide by zero.
    uint32_t draw = KestRandom::Next();
    return m_Variants[draw % uint32_t(m_Variants.size())];
}

// ---------------------------------------------------------------------------
// CharacterDefinition: construction
// ---------------------------------------------------------------------------

CharacterDefinition::CharacterDefinition()
    : m_CharacterType(kCharacterTypeLand),
      m_bIsBiped(false),
      m_bIsRideOn(false),
      m_bLocked(true),
      m_CoinsRequired(0),
      m_bTakeHitVelocityAllowed(true),
      m_bIsPlayable(false),
      m_bHasUnderwaterAbility(false),
      m_bCanSwitchDirection(true),
      m_DefaultHealth(100),
      m_DefaultScore(100),
      m_bCanDisplayPointsTextOnDeath(true),
      m_bCanDisplayDamageOnHit(false),
      m_InvulnerabilityTime(0.0f),
      m_RunSpeed(85.0f),
      m_RunSpeedVariationRange(0.0f),
      m_SprintSpeed(120.0f),
      m_SprintAnimSpeed(0.045f),
      m_RunAnimSpeedMax(1.0f),
      m_WalkSpeed(30.0f),
      m_ZDepth(0.0f),
      m_bDeactivateOnWorldBoundExit(false),
      m_bInformSpawnPointOnDeactivate(true),
      m_bDisableGFXOnDeactivate(true),
      m_bTrackTarget(false),
      m_bFaceOwnerOnRearTakeHit(false),
      m_bDieInWater(true),
      m_bUseRigidInIdle(true),
      m_bCamShakeOnLand(false),
      m_FallGravityMultiplier(1.0f),
      m_bBounceOffHead(false),
      m_DashTime(0.0f),
      m_bHasDashTime(false),
      m_bCanUseRopes(false),
      m_CharacterLevel(1),
      m_PreAttackTimeout(0.0f),
      m_OscillateMotionRate(0.0f),
      m_OscillateMotionScale(0.0f),
      m_HoldTimeAtRangeExtents(0.0f),
      m_bFlipOnChangeDirection(true),
      m_MinimumBodyRadius(0.0f),
      m_MaximumBodyRadius(1.0f),
      m_bOffsetSpriteToFootPos(true),
      m_bRequiresDirectionalSensors(false),
      m_bUseWalkSpeedForInitialVelocity(false),
      m_bFixedRotation(false),
      m_bCanAttack(true),
      m_bUseFootToAttachToZipLines(false),
      m_TakeHitEnergyCost(-5.0f),
      m_DeathEnergyCost(0.0f),
      m_bAllowMultipleHitsOnTheSameFrame(false),
      m_bUseFixedYPosForSorting(false),
      m_HitDetectionMethod(kHitDetectionNone),
      m_JumpHeight(100.0f),
      m_IdleTimeout(1.0f),
      m_bHasIdleTimeout(false),
      m_bIsKillable(true),
      m_HoverTimeout(0.0f),
      m_bHasJump(false),
      m_bWalker(false),
      m_bChaser(false),
      m_bAllowPassThrough(true),
      m_bAlwaysIgnoreGravity(false),
      m_HPDamageToIssueOnCollision(25),
      m_Resource(new CharacterDefinitionResource()),
      m_bResourcesLoaded(false)
{
    int32_t minZ = 0;
    int32_t maxZ = 0;
    // The default depth is the lower end of the y-sorted band, or 0 if the range is not available.
    // A "ZDepth" key is read later and takes precedence.
    if (GetLayerDepthRange(kDepthBandYSorted, &minZ, &maxZ))
        m_ZDepth = float(minZ);
    // The game's settings hold the framework's bounce force and collision damage; without
    // settings the framework's own values stand.
    m_BounceForce = Vector2(123.0f, 700.0f);
    // Copied once, at construction, so settings changed afterwards do not reach a definition that
    // already exists. The keys "BounceForceX", "BounceForceY" and "HPDamageToIssueOnCollision" are
    // read later and take precedence over both sources.
    if (GameSettings* settings = GetGameSettings())
    {
        settings->GetJumpPair(&m_BounceForce.x, &m_BounceForce.y);
        m_HPDamageToIssueOnCollision = settings->m_Counts[1];
    }
}

CharacterDefinition::~CharacterDefinition()
{
    // The maps hold plain pointers, so their records are deleted one by one before the map is
    // cleared. Deleting an entry also deletes its variants, and these unload their own resources.
    for (BehaviourSet::iterator it = m_BehaviourSet.begin(); it != m_BehaviourSet.end(); ++it)
        delete it->second;
    m_BehaviourSet.clear();
    for (SfxResourceMap::iterator it = m_SfxResources.begin(); it != m_SfxResources.end(); ++it)
    {
        // The sound is stopped while its record still exists; after the delete its handle is gone.
        it->second->m_Handle.Stop();
        delete it->second;
    }
    m_SfxResources.clear();
    for (EmitterResourceMap::iterator it = m_EmitterResources.begin(); it != m_EmitterResources.end(); ++it)
        delete it->second;
    m_EmitterResources.clear();
    for (SceneNodeResourceMap::iterator it = m_SceneNodeResources.begin(); it != m_SceneNodeResources.end(); ++it)
    {
        // The node is part of the record, so it is emptied and stopped before the delete destroys
        // it.
        it->second->m_Node.RemoveAllChildren();
        it->second->m_Node.Stop();
        delete it->second;
    }
    m_SceneNodeResources.clear();
    delete m_Resource;
    m_Resource = nullptr;
    m_MeshSceneGraph.RemoveAllChildren();
    m_MeshSceneGraph.Stop();
}

// ---------------------------------------------------------------------------
// CharacterDefinition: reading
// ---------------------------------------------------------------------------

bool CharacterDefinition::FormatPath(char* out, const char* first, const char* second, const char* third) const
{
    // Null parts count as empty, because passing null for %s is undefined. No separator is added
    // between the parts, so a directory has to end with its own: "Chars/Hero/" and
    // "Definition.xml" make "Chars/Hero/Definition.xml".
    first = first ? first : "";
    second = second ? second : "";
    third = third ? third : "";
    int written = snprintf(out, kPathBytes, "%s%s%s", first, second, third);
    // snprintf returns the length the whole text would need, without the terminator. A result of
    // kPathBytes - 1 still fits; kPathBytes or more means the text was cut, and a negative one
    // means an error.
    if (written < 0 || written >= int(kPathBytes))
    {
        // A cut name would open some other file: refuse it instead.
        KestLog(3, "ERROR: Character file name longer than %d characters refused: %.64s...%s%s",
                int(kPathBytes) - 1, first, second, third);
        // Emptied so that a caller that ignores the result holds no cut path.
        out[0] = '\0';
        return false;
    }
    return true;
}

bool CharacterDefinition::Load(const char* name, const char* displayName, const char* dirPath)
{
    // The directory and the display name are required, whereas a missing name is accepted and
    // stored as empty. Nothing has been changed yet when this fails.
    if (!dirPath || !dirPath[0] || !displayName || !displayName[0])
    {
        KestLog(3, "Invalid DirPath or Name!");
        return false;
    }
    m_Name.Assign(name ? name : "");
    // The id is made from the stored name, so the two always belong together. The names stay set
    // even if ReadDefinition fails afterwards.
    m_NameId = TypeName(m_Name.CStr());
    m_DisplayName.Assign(displayName);
    m_DirPath.Assign(dirPath);
    return ReadDefinition();
}

bool CharacterDefinition::ReadDefinition()
{
    char path[kPathBytes];
    if (!FormatPath(path, m_DirPath.CStr(), "Definition.xml"))
        return false;
    // A definition that does not exist fails quietly: the list may name characters a build
    // leaves out.
    if (!FileExistsInBundle(path))
        return false;
    TiXmlDocument document;
    if (!KestXmlLoadFile(&document, path, FileLocationBundle))
    {
        KestLog(3, "ERROR: Could not read character definition '%s'!", path);
        return false;
    }

    const TiXmlElement* params = FindDefinitionElement(document.FirstChildElement("Definition"), "Params");
    // A file without these elements is not an error: the constructor's values stand, the
    // behaviours are still read and the result is true.
    if (params)
    {
        ReadParams(params);
        ReadSfxResources(params);
        ReadEmitterResources(params);
        ReadSceneNodeResources(params);
        ReadWeapons(params);
        m_Body.Read(params);
    }
    // Behaviour-file problems are logged there and never fail the definition.
    ReadBehaviours();
    return true;
}

int32_t CharacterDefinition::GetCharacterType(const char* text) const
{
    // The table has to be filled before the lookup below; the call costs little once that has
    // happened.
    BuildCharacterTypeTable();
    if (!text)
        return m_CharacterType;
    const NameTable& table = CharacterTypeTable();
    // The table is keyed by the hash of the interned names, so this must be the same hash
    // function. An unknown text keeps the current type, which is Land unless it was set before.
    NameTable::const_iterator found = table.find(Fnv1aString(text));
    return found == table.end() ? m_CharacterType : found->second;
}

void CharacterDefinition::ReadParams(const TiXmlElement* params)
{
    // Nothing is reset first: the attributes go straight into the members, and the values from the
    // constructor serve as defaults. Reading into a definition that has been read before therefore
    // starts from its earlier values.
    ReadDefinitionBool(params, "TakeHitVelocityAllowed", &m_bTakeHitVelocityAllowed);
    ReadDefinitionBool(params, "IsPlayable", &m_bIsPlayable);
    ReadDefinitionBool(params, "FaceOwnerOnRearTakeHit", &m_bFaceOwnerOnRearTakeHit);
    ReadDefinitionBool(params, "TrackTarget", &m_bTrackTarget);
    ReadDefinitionFloat(params, "TakeHitEnergyCost", &m_TakeHitEnergyCost);
    ReadDefinitionFloat(params, "DeathEnergyCost", &m_DeathEnergyCost);
    ReadDefinitionBool(params, "AllowMultipleHitsOnTheSameFrame", &m_bAllowMultipleHitsOnTheSameFrame);
    ReadDefinitionBool(params, "HasUnderwaterAbility", &m_bHasUnderwaterAbility);
    ReadDefinitionBool(params, "CanSwitchDirection", &m_bCanSwitchDirection);
    ReadDefinitionInt(params, "DefaultHealth", &m_DefaultHealth);
    ReadDefinitionInt(params, "DefaultScore", &m_DefaultScore);
    ReadDefinitionBool(params, "CanDisplayPointsTextOnDeath", &m_bCanDisplayPointsTextOnDeath);
    ReadDefinitionBool(params, "CanDisplayDamageOnHit", &m_bCanDisplayDamageOnHit);
    ReadDefinitionFloat(params, "InvulnerabilityTime", &m_InvulnerabilityTime);
    ReadDefinitionFloat(params, "RunSpeed", &m_RunSpeed);
    ReadDefinitionFloat(params, "RunAnimSpeedMax", &m_RunAnimSpeedMax);
    ReadDefinitionFloat(params, "RunSpeedVariationRange", &m_RunSpeedVariationRange);
    ReadDefinitionFloat(params, "SprintSpeed", &m_SprintSpeed);
    ReadDefinitionFloat(params, "SprintAnimSpeed", &m_SprintAnimSpeed);
    ReadDefinitionFloat(params, "WalkSpeed", &m_WalkSpeed);
    ReadDefinitionFloat(params, "ZDepth", &m_ZDepth);
    ReadDefinitionBool(params, "DisableGFXOnDeactivate", &m_bDisableGFXOnDeactivate);
    ReadDefinitionBool(params, "DeactivateOnWorldBoundExit", &m_bDeactivateOnWorldBoundExit);
    ReadDefinitionBool(params, "InformSpawnPointOnDeactivate", &m_bInformSpawnPointOnDeactivate);
    ReadDefinitionFloat(params, "HighWireHandOffsetX", &m_HighWireHandOffset.x);
    ReadDefinitionFloat(params, "HighWireHandOffsetY", &m_HighWireHandOffset.y);
    ReadDefinitionBool(params, "DieInWater", &m_bDieInWater);
    ReadDefinitionBool(params, "UseRigidInIdle", &m_bUseRigidInIdle);
    ReadDefinitionBool(params, "CamShakeOnLand", &m_bCamShakeOnLand);
    ReadDefinitionFloat(params, "FallGravityMultiplier", &m_FallGravityMultiplier);
    ReadDefinitionBool(params, "BounceOffHead", &m_bBounceOffHead);
    ReadDefinitionBool(params, "CanUseRopes", &m_bCanUseRopes);
    ReadDefinitionBool(params, "UseFootToAttachToZipLines", &m_bUseFootToAttachToZipLines);
    ReadDefinitionBool(params, "UseFixedYPosForSorting", &m_bUseFixedYPosForSorting);
    ReadDefinitionInt(params, "HPDamageToIssueOnCollision", &m_HPDamageToIssueOnCollision);
    if (const char* method = Text(params, "HitDetectionMethod"))
    {
        // Upper and lower case are treated alike. Any other text keeps the method as it was, which
        // is kHitDetectionNone after construction.
        if (strcasecmp(method, "Tile") == 0)
            m_HitDetectionMethod = kHitDetectionTile;
        else if (strcasecmp(method, "Sprite") == 0)
            m_HitDetectionMethod = kHitDetectionSprite;
    }
    ReadDefinitionBool(params, "AllowPassThrough", &m_bAllowPassThrough);
    ReadDefinitionBool(params, "AlwaysIgnoreGravity", &m_bAlwaysIgnoreGravity);
    ReadDefinitionInt(params, "CharacterLevel", &m_CharacterLevel);
    ReadDefinitionFloat(params, "PreAttackTimeout", &m_PreAttackTimeout);
    ReadDefinitionFloat(params, "OscillateMotionRate", &m_OscillateMotionRate);
    ReadDefinitionFloat(params, "OscillateMotionScale", &m_OscillateMotionScale);
    ReadDefinitionFloat(params, "HoldTimeAtRangeExtents", &m_HoldTimeAtRangeExtents);
    ReadDefinitionBool(params, "FlipOnChangeDirection", &m_bFlipOnChangeDirection);
    ReadDefinitionFloat(params, "MinimumBodyRadius", &m_MinimumBodyRadius);
    ReadDefinitionFloat(params, "MaximumBodyRadius", &m_MaximumBodyRadius);
    ReadDefinitionBool(params, "OffsetSpriteToFootPos", &m_bOffsetSpriteToFootPos);
    ReadDefinitionBool(params, "RequiresDirectionalSensors", &m_bRequiresDirectionalSensors);
    ReadDefinitionBool(params, "UseWalkSpeedForInitialVelocity", &m_bUseWalkSpeedForInitialVelocity);
    ReadDefinitionBool(params, "FixedRotation", &m_bFixedRotation);
    ReadDefinitionBool(params, "CanAttack", &m_bCanAttack);
    ReadDefinitionBool(params, "IsBiped", &m_bIsBiped);
    ReadDefinitionBool(params, "IsRideOn", &m_bIsRideOn);
    ReadString(params, "UnderWaterCostumeName", &m_UnderWaterCostumeName);
    ReadString(params, "OnLandCostumeName", &m_OnLandCostumeName);
    // An unknown type name keeps the current type, since GetCharacterType returns that when its
    // lookup fails.
    if (const char* type = Text(params, "CharacterType"))
        m_CharacterType = GetCharacterType(type);
    if (const char* spawn = Text(params, "SpawnBehaviourBaseType"))
    {
        // An empty text clears the stored name but leaves the id untouched; the id changes only
        // with a non-empty one.
        m_SpawnBehaviourBaseType.Assign(spawn);
        if (spawn[0])
            m_SpawnBehaviourId = TypeName(spawn);
    }
    // Read after the constructor has taken the pair from the settings, so a character can have its
    // own bounce force, even for a single axis.
    ReadDefinitionFloat(params, "BounceForceX", &m_BounceForce.x);
    ReadDefinitionFloat(params, "BounceForceY", &m_BounceForce.y);
    // Both flags are written on every read: a key that went away takes its flag with it.
    m_bHasDashTime = ReadDefinitionFloat(params, "DashTime", &m_DashTime);
    ReadDefinitionFloat(params, "JumpHeight", &m_JumpHeight);
    m_bHasIdleTimeout = ReadDefinitionFloat(params, "IdleTimeout", &m_IdleTimeout);
    ReadDefinitionBool(params, "IsKillable", &m_bIsKillable);
    ReadDefinitionFloat(params, "HoverTimeout", &m_HoverTimeout);
    // Present but empty is treated as missing here and for the icon path and class type below,
    // unlike ReadString, which would store the empty text.
    const char* projectile = Text(params, "ProjectileName");
    if (projectile && projectile[0])
        m_ProjectileName = TypeName(projectile);
    float fallX = 0.0f;
    float fallY = 0.0f;
    // The two values count only as a pair: an X of 50 without a Y changes nothing, and without an
    // X the Y is not even read.
    if (ReadDefinitionFloat(params, "FallVelocityX", &fallX) && ReadDefinitionFloat(params, "FallVelocityY", &fallY))
        m_FallVelocity = Vector2(fallX, fallY);
    ReadDefinitionBool(params, "HasJump", &m_bHasJump);
    ReadDefinitionBool(params, "Walker", &m_bWalker);
    ReadDefinitionBool(params, "Chaser", &m_bChaser);
    const char* icon = Text(params, "IconPath");
    if (icon && icon[0])
        m_IconPath.Assign(icon);
    const char* classType = Text(params, "ClassType");
    if (classType && classType[0])
        m_ClassType = TypeName(classType);
    // An empty path is stored too and means no mesh scene graph, as LoadResources then skips it.
    ReadString(params, "MeshSceneGraphPath", &m_MeshSceneGraphPath);
}

namespace
{
/// Reads the "Resource" children (Identifier and Path) of the named list into the map; the
/// first record of an identifier wins, records without either text are skipped.
template <class Record, class Map>
void ReadPathResources(const TiXmlElement* params, const char* listName, Map* records)
{
    const TiXmlElement* resource = FindDefinitionElement(FindDefinitionElement(params, listName), "Resource");
    // Only the first element is looked up by name. The loop takes the following siblings whatever
    // they are called, so another element with both texts is read as a record as well.
    for (; resource; resource = NextElement(resource))
    {
        const char* identifier = TextOrEmpty(resource, "Identifier");
        const char* path = TextOrEmpty(resource, "Path");
        if (!identifier[0] || !path[0])
            continue;
        // Records are filed under the id of their identifier, not its text, so the search for a
        // duplicate compares ids.
        const TypeId id = TypeName(identifier).id;
        if (records->find(id) != records->end())
            continue;
        // Allocated after the skips above, so no record is left without an owner. From here the
        // map owns it until the definition is destroyed.
        Record* record = new Record();
        record->m_Path.Assign(path);
        (*records)[id] = record;
    }
}
} // namespace

void CharacterDefinition::ReadSfxResources(const TiXmlElement* params)
{
    ReadPathResources<SfxResourceDefinition>(params, "SFX", &m_SfxResources);
}

void CharacterDefinition::ReadEmitterResources(const TiXmlElement* params)
{
    ReadPathResources<EmitterResourceDefinition>(params, "Emitter", &m_EmitterResources);
}

void CharacterDefinition::ReadSceneNodeResources(const TiXmlElement* params)
{
    // Read by its own loop because these records carry two flags besides the path, which the
    // shared template does not know.
    const TiXmlElement* resource = FindDefinitionElement(FindDefinitionElement(params, "SceneNode"), "Resource");
    for (; resource; resource = NextElement(resource))
    {
        const char* identifier = TextOrEmpty(resource, "Identifier");
        const char* path = TextOrEmpty(resource, "Path");
        // Defaults for a resource that names neither flag: it is disabled on a behaviour change,
        // and a disabled state is not ignored.
        bool disableOnBehaviourChange = true;
        bool ignoreDisabledOnEnable = false;
        ReadDefinitionBool(resource, "DisableOnBehaviourChange", &disableOnBehaviourChange);
        ReadDefinitionBool(resource, "IgnoreDisabledOnEnable", &ignoreDisabledOnEnable);
        if (!identifier[0] || !path[0])
            continue;
        const TypeId id = TypeName(identifier).id;
        // As in the other lists, the first record of an identifier stays and later ones are
        // dropped before anything is allocated.
        if (m_SceneNodeResources.find(id) != m_SceneNodeResources.end())
            continue;
        SceneNodeResourceDefinition* record = new SceneNodeResourceDefinition();
        record->m_Path.Assign(path);
        record->m_bDisableOnBehaviourChange = disableOnBehaviourChange;
        record->m_bIgnoreDisabledOnEnable = ignoreDisabledOnEnable;
        m_SceneNodeResources[id] = record;
    }
}

void CharacterDefinition::ReadWeapons(const TiXmlElement* params)
{
    // "Weapons" > "Weapon" elements: "Path" names the weapon definition, "Slot" the weapon
    // slot (0 the first, the default; 1 the second). A weapon without a path or with another
    // slot is left out with an error line.
    m_Weapons.clear();
    // The list was emptied first, so reading again replaces the weapons. The resource maps behave
    // differently: they keep the records they already have.
    const TiXmlElement* weapon = FindDefinitionElement(FindDefinitionElement(params, "Weapons"), "Weapon");
    for (; weapon; weapon = NextElement(weapon))
    {
        CharacterWeaponDefinition record;
        // Set before the read, so a weapon without a "Slot" goes to the first slot.
        record.m_Slot = 0;
        ReadDefinitionInt(weapon, "Slot", &record.m_Slot);
        const char* path = TextOrEmpty(weapon, "Path");
        // A refused weapon, for example one with slot 2, costs only itself; the loop goes on with
        // the next.
        if (!path[0] || record.m_Slot < 0 || record.m_Slot > 1)
        {
            KestLog(3, "ERROR: Character '%s' names a weapon without a path or with a slot other than 0 or 1!",
                    m_Name.CStr());
            continue;
        }
        record.m_Path.Assign(path);
        // Weapons keep the order of the file, and two that name the same slot both stay in the
        // list.
        m_Weapons.push_back(record);
    }
}

bool CharacterDefinition::ReadBehaviours()
{
    char path[kPathBytes];
    // The result of this method is not used by ReadDefinition, so a false return here still leaves
    // a usable definition without behaviours.
    if (!FormatPath(path, m_DirPath.CStr(), "Behaviours.xml"))
        return false;
    // A missing file is no error worth logging: such a character simply has an empty behaviour
    // set.
    if (!FileExistsInBundle(path))
        return false;
    TiXmlDocument document;
    if (!KestXmlLoadFile(&document, path, FileLocationBundle))
        return false;

    const TiXmlElement* behaviours = document.FirstChildElement("Behaviours");
    if (!behaviours)
    {
        KestLog(3, "Could not find 'Behaviours' node in XML!");
        return false;
    }
    const TiXmlElement* base = behaviours->FirstChildElement("BehaviourBase");
    if (!base)
    {
        KestLog(3, "Could not find 'BehaviourBase' node in XML!");
        return false;
    }

    const char* dirPath = m_DirPath.CStr();
    // The following siblings are taken whatever their name, so another element under "Behaviours"
    // is treated as a base too.
    for (; base; base = NextElement(base))
    {
        const char* name = TextOrEmpty(base, "Name");
        // Zero stands for a base that leaves the figures out: it asks for no energy and costs
        // none.
        float energyRequired = 0.0f;
        float energyCost = 0.0f;
        ReadDefinitionFloat(base, "EnergyRequiredToChangeBehaviour", &energyRequired);
        ReadDefinitionFloat(base, "EnergyCostOfBehaviour", &energyCost);
        const TiXmlElement* variant = base->FirstChildElement("Behaviour");
        // One base without a variant ends the reading of the whole file. The bases before it have
        // already been added and remain; those after it are lost.
        if (!variant)
        {
            KestLog(3, "Could not find 'Behaviour' node in XML!");
            return false;
        }
        // Tested after the variant, so a base without a name is passed over only if it has a
        // "Behaviour" child; without one it ends the reading above.
        if (!name[0])
            continue;
        // Bases are merged by this id: if a name occurs twice, the variants of the second join the
        // entry of the first.
        const TypeId key = TypeName(name).id;
        for (; variant; variant = NextElement(variant))
        {
            // The class name is needed both as the variant's identity and for the derived paths,
            // so a variant without one is skipped.
            const char* className = TextOrEmpty(variant, "ClassName");
            if (!className[0])
                continue;
            const char* spritePath = TextOrEmpty(variant, "SpritePath");
            const char* meshPath = TextOrEmpty(variant, "MeshPath");
            const char* sfxPath = TextOrEmpty(variant, "SfxPath");
            const char* sceneGraphPath = TextOrEmpty(variant, "SceneGraphPath");
            int32_t damage = 0;
            ReadDefinitionInt(variant, "DamageIssueAmount", &damage);

            // Paths the file leaves out are made from the class name; one that does not fit
            // its buffer is left out (logged) rather than cut to another file's name.
            char derivedSprite[kPathBytes];
            // The path pointers may point into these buffers, so they must live until AddBehaviour
            // has returned; moving them into a narrower scope would leave the pointers dangling.
            char derivedSceneGraph[kPathBytes];
            char derivedMesh[kPathBytes];
            char derivedSfx[kPathBytes];
            // Example: directory "Chars/Hero/" and class "behaviourRun" give
            // "Chars/Hero/behaviourRun.ini". A path given in the file wins, and if the derived one
            // does not fit, the path stays empty.
            if (!spritePath[0] && FormatPath(derivedSprite, dirPath, className, ".ini"))
                spritePath = derivedSprite;
            if (!sceneGraphPath[0] && FormatPath(derivedSceneGraph, dirPath, className, ".xml"))
                sceneGraphPath = derivedSceneGraph;
            if (!meshPath[0] && FormatPath(derivedMesh, dirPath, className, ".ini"))
                meshPath = derivedMesh;
            if (!sfxPath[0] && FormatPath(derivedSfx, dirPath, className, ".xml"))
                sfxPath = derivedSfx;
            AddBehaviour(key, className, sceneGraphPath, spritePath, meshPath, sfxPath, damage, energyRequired,
                         energyCost);
        }
    }
    return true;
}

void CharacterDefinition::AddBehaviour(const TypeId& key, const char* className, const char* sceneGraphPath,
                                       const char* spritePath, const char* meshPath, const char* sfxPath,
                                       int32_t damage, float energyRequired, float energyCost)
{
    (void)meshPath;  // read for the file's sake; variants keep no mesh
    // The entry is made with the first variant of a key. Its energy figures come from that call;
    // those passed with later variants of the same key are ignored.
    BehaviourBaseDefinition* entry = FindBehaviourEntry(key);
    if (!entry)
    {
        entry = new BehaviourBaseDefinition(energyRequired, energyCost);
        // Stored before the paths are checked, so an entry may end up with no variants. PickClass
        // returns null for such an entry.
        m_BehaviourSet[key] = entry;
    }
    // Derived paths are only guesses, so a sprite or sound file that the bundle lacks is turned
    // into an empty path. The scene graph path is kept unchecked; a failed read shows in
    // BehaviourDefinition::LoadResources.
    const char* sprite = FileExistsInBundle(spritePath) ? spritePath : "";
    const char* sfx = FileExistsInBundle(sfxPath) ? sfxPath : "";
    const char* sceneGraph = sceneGraphPath ? sceneGraphPath : "";
    const TypeName classId(className ? className : "");

    const std::vector<BehaviourDefinition*>& variants = entry->GetVariants();
    // A variant with the same class and the same three paths is dropped, as it would otherwise be
    // drawn twice as often. The damage is not compared, so the first one's amount stands. The
    // comparison uses the paths after blanking, because that is how they were stored.
    for (size_t i = 0; i < variants.size(); ++i)
    {
        const BehaviourDefinition* existing = variants[i];
        if (existing->GetClassName().id == classId.id && strcmp(existing->GetSfxPath(), sfx) == 0 &&
            strcmp(existing->GetSpritePath(), sprite) == 0 && strcmp(existing->GetSceneGraphPath(), sceneGraph) == 0)
            return;
    }
    // A variant with neither a sprite nor a scene graph has nothing to show and is refused; a
    // sound alone is not enough.
    if (!sprite[0] && !sceneGraph[0])
    {
        KestLog(3, "Invalid sprite file path!");
        return;
    }
    // The entry takes ownership and deletes the variant in its destructor.
    entry->AddVariant(new BehaviourDefinition(classId, sceneGraph, sprite, sfx, damage));
}

// ---------------------------------------------------------------------------
// CharacterDefinition: behaviour set
// ---------------------------------------------------------------------------

BehaviourBaseDefinition* CharacterDefinition::FindBehaviourEntry(const TypeId& key) const
{
    // find is used because the index operator would insert an empty entry for an unknown key, and
    // this method is const.
    BehaviourSet::const_iterator found = m_BehaviourSet.find(key);
    return found == m_BehaviourSet.end() ? nullptr : found->second;
}

bool CharacterDefinition::CanAffordBehaviour(const TypeId& key, float energy) const
{
    const BehaviourBaseDefinition* entry = FindBehaviourEntry(key);
    // An unknown behaviour counts as unaffordable whatever the energy, which stops a switch to
    // something the character does not have.
    if (!entry)
        return false;
    cGameBase* game = GetGame();
    // Having exactly the required energy is enough: 20 against 20 passes, 19.5 does not. If there
    // is no game, or it does not use behaviour energy, an existing entry is always affordable.
    if (game && game->UsesBehaviourEnergy() && entry->m_EnergyRequiredToChangeBehaviour > energy)
        return false;
    return true;
}

BehaviourDefinition* CharacterDefinition::PickBehaviour(const TypeId& key, float* energyCost) const
{
    const BehaviourBaseDefinition* entry = FindBehaviourEntry(key);
    // For an unknown key the cost is not written, so the caller should give it a value beforehand.
    // For a known one PickClass writes it.
    return entry ? entry->PickClass(energyCost) : nullptr;
}

// ---------------------------------------------------------------------------
// CharacterDefinition: resources
// ---------------------------------------------------------------------------

void CharacterDefinition::LoadResources()
{
    // Repeated calls stop here; otherwise the nodes below would be read a second time on top of
    // their first contents.
    if (m_bResourcesLoaded)
        return;
    for (BehaviourSet::iterator it = m_BehaviourSet.begin(); it != m_BehaviourSet.end(); ++it)
    {
        const std::vector<BehaviourDefinition*>& variants = it->second->GetVariants();
        for (size_t i = 0; i < variants.size(); ++i)
            variants[i]->LoadResources();
    }
    for (SfxResourceMap::iterator it = m_SfxResources.begin(); it != m_SfxResources.end(); ++it)
        it->second->m_Handle.Load(it->second->m_Path.CStr());
    // The handle may stay empty if the emitter cannot be loaded; UnloadResources allows for that
    // by testing it.
    for (EmitterResourceMap::iterator it = m_EmitterResources.begin(); it != m_EmitterResources.end(); ++it)
        it->second->m_Handle.Set(
            GetGameObjectServices()->LoadEmitter("KestGame/Objects/CharacterDefinition", it->second->m_Path.CStr()));
    for (SceneNodeResourceMap::iterator it = m_SceneNodeResources.begin(); it != m_SceneNodeResources.end(); ++it)
    {
        SceneNodeResourceDefinition* record = it->second;
        if (record->m_Path.IsEmpty())
            continue;
        record->m_Node.LoadXml(record->m_Path.CStr());
        // Hidden only after the read, so the node starts out invisible with its contents in place.
        HideNode(&record->m_Node);
    }
    if (!m_MeshSceneGraphPath.IsEmpty())
    {
        m_MeshSceneGraph.LoadXml(m_MeshSceneGraphPath.CStr());
        // Paused and hidden like a resource in store; nothing in this class starts or shows it.
        m_MeshSceneGraph.Pause();
        HideNode(&m_MeshSceneGraph);
    }
    // Set whether or not the single loads succeeded, since their results are not collected. A
    // failed resource is therefore not tried again until UnloadResources has cleared the flag.
    m_bResourcesLoaded = true;
}

void CharacterDefinition::UnloadResources()
{
    // The flag is not tested, so this also runs for a definition that was never loaded. Records
    // and paths are kept, as the next LoadResources needs them.
    for (BehaviourSet::iterator it = m_BehaviourSet.begin(); it != m_BehaviourSet.end(); ++it)
    {
        const std::vector<BehaviourDefinition*>& variants = it->second->GetVariants();
        for (size_t i = 0; i < variants.size(); ++i)
            variants[i]->UnloadResources();
    }
    // Sounds are only stopped; their records and handles remain for the next load.
    for (SfxResourceMap::iterator it = m_SfxResources.begin(); it != m_SfxResources.end(); ++it)
        it->second->m_Handle.Stop();
    for (EmitterResourceMap::iterator it = m_EmitterResources.begin(); it != m_EmitterResources.end(); ++it)
    {
        // The emitter is stopped while the handle still refers to it; after Reset it could no
        // longer be reached from here. An empty handle is passed over.
        if (KestSceneNode* emitter = it->second->m_Handle.Get())
            emitter->Stop();
        it->second->m_Handle.Reset();
    }
    // The scene graphs read into these nodes are emptied too: the next load reads them again
    // and would otherwise add a second copy beside the first.
    for (SceneNodeResourceMap::iterator it = m_SceneNodeResources.begin(); it != m_SceneNodeResources.end(); ++it)
    {
        it->second->m_Node.RemoveAllChildren();
        it->second->m_Node.Stop();
    }
    m_MeshSceneGraph.RemoveAllChildren();
    m_MeshSceneGraph.Stop();
    // Cleared last, once everything is released, so that LoadResources does its work again.
    m_bResourcesLoaded = false;
}
