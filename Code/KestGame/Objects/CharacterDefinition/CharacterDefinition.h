#pragma once
// Character definitions: the shared, read-only description of one kind of character.
//
// [SECTION] BehaviourDefinition and BehaviourBaseDefinition: the behaviour set
// [SECTION] Resource records: named sounds, emitters and scene graphs of a character
// [SECTION] CharacterDefinition: tuning values, body, resource maps and behaviour set
//
// A definition is made by the character resource manager for one entry of the character
// list and reads two files from the character's folder (DirPath ends in a separator, so
// the names are appended directly): "%sDefinition.xml" (tuning, physics body, resources)
// and "%sBehaviours.xml" (the behaviour set). Reading never touches graphics or audio;
// LoadResources loads them only while a level needs the character. Live characters keep
// a pointer to their definition and ask it which behaviour class to build for a key.

#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObjectInfo.h"
#include "KestGame/Objects/ResourceManagers/GameObjectResourceBase.h"

#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/Misc/KestString.h"
#include "KestEngine/Base/Misc/KestStringRef.h"
#include "KestEngine/Base/SceneGraph/KestSceneNode.h"
#include "KestEngine/SharedEngine/Audio/KestSoundHandle.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class TiXmlElement;

// ---------------------------------------------------------------------------
// [SECTION] Behaviour set
// ---------------------------------------------------------------------------

/// One "Behaviour" variant of a key: the class to build and the graphics and sound it uses.
class BehaviourDefinition
{
public:
    /// Empty paths are kept as empty texts; the handles and the scene graph start empty.
    BehaviourDefinition(const TypeName& className, const char* sceneGraphPath, const char* spritePath,
                        const char* sfxPath, int32_t damageIssueAmount);
    /// Stops and empties the embedded handles and scene graph.
    virtual ~BehaviourDefinition();

    /// The interned name of the behaviour class (the name its factory is registered under).
    const TypeName& GetClassName() const { return m_ClassName; }
    const char* GetSpritePath() const { return m_SpritePath.CStr(); }
    const char* GetSceneGraphPath() const { return m_SceneGraphPath.CStr(); }
    const char* GetSfxPath() const { return m_SfxPath.CStr(); }
    int32_t GetDamageIssueAmount() const { return m_DamageIssueAmount; }

    /// The prototype scene graph (a character copies it on entering the behaviour).
    KestSceneNode* GetSceneGraph() { return &m_SceneGraph; }
    /// True when the prototype scene graph holds anything.
    bool HasSceneGraph() { return m_SceneGraph.GetChildCount() > 0; }
    KestSpriteHandle* GetSprite() { return &m_Sprite; }
    KestSfxHandle* GetSfx() { return &m_Sfx; }

    /// Loads the scene graph (unless it already has children), sprite and sound effect.
    void LoadResources();
    /// Empties and stops the scene graph, the sprite and the sound effect.
    void UnloadResources();

private:
    BehaviourDefinition(const BehaviourDefinition&) = delete;
    BehaviourDefinition& operator=(const BehaviourDefinition&) = delete;

    TypeName m_ClassName;
    KestSpriteHandle m_Sprite;    // embedded: never released through references
    KestSceneNode m_SceneGraph;   // embedded
    KestSfxHandle m_Sfx;          // embedded
    KestString m_SpritePath;
    KestString m_SceneGraphPath;
    KestString m_SfxPath;
    int32_t m_DamageIssueAmount;
};

/// The entry of one behaviour key: its variants and the energy rules of switching into it.
class BehaviourBaseDefinition
{
public:
    BehaviourBaseDefinition(float energyRequired, float energyCost);
    /// Deletes the variants.
    virtual ~BehaviourBaseDefinition();

    /// A variant drawn with the engine's generator (one step; variant x mod n), or null
    /// without variants. Answers the entry's energy cost in energyCost when given.
    BehaviourDefinition* PickClass(float* energyCost) const;

    const std::vector<BehaviourDefinition*>& GetVariants() const { return m_Variants; }
    /// Appends the variant (the entry owns it).
    void AddVariant(BehaviourDefinition* variant) { m_Variants.push_back(variant); }

    float m_EnergyRequiredToChangeBehaviour;
    float m_EnergyCostOfBehaviour;

private:
    BehaviourBaseDefinition(const BehaviourBaseDefinition&) = delete;
    BehaviourBaseDefinition& operator=(const BehaviourBaseDefinition&) = delete;

    std::vector<BehaviourDefinition*> m_Variants;
};

/// The behaviour set's entry as the characters name it.
typedef BehaviourBaseDefinition BehaviourSetEntry;

// ---------------------------------------------------------------------------
// [SECTION] Resource records
// ---------------------------------------------------------------------------

/// A named sound effect of a character.
struct SfxResourceDefinition
{
    KestString m_Path;
    KestSfxHandle m_Handle;  // embedded
};

/// A named particle emitter of a character. The handle is whatever node the game's emitter
/// loader binds (null until the resources are loaded and while no loader answers).
struct EmitterResourceDefinition
{
    KestString m_Path;
    KestStrongRef<KestSceneNode> m_Handle;
};

/// A weapon a character carries from the start: the weapon definition and the slot (0 the
/// first, 1 the second) whose first group it joins.
struct CharacterWeaponDefinition
{
    int32_t m_Slot;
    KestString m_Path;
};

/// A named scene graph of a character.
struct SceneNodeResourceDefinition
{
    SceneNodeResourceDefinition() : m_bDisableOnBehaviourChange(true), m_bIgnoreDisabledOnEnable(false) {}

    bool m_bDisableOnBehaviourChange;
    bool m_bIgnoreDisabledOnEnable;
    KestString m_Path;
    KestSceneNode m_Node;  // embedded
};

// ---------------------------------------------------------------------------
// [SECTION] CharacterDefinition
// ---------------------------------------------------------------------------

/// Movement classes of the character-type table.
enum CharacterTypeValue
{
    kCharacterTypeLand = 0,
    kCharacterTypeAir = 1,
    kCharacterTypeLandVehicle = 2,
    kCharacterTypeAirVehicle = 3,
};

/// Values of HitDetectionMethod.
enum HitDetectionMethodValue
{
    kHitDetectionNone = 0,
    kHitDetectionTile = 1,
    kHitDetectionSprite = 2,
};

/// The record the definition's resource carries (the live characters are what it pools).
typedef GameObjectResourceBase<GameObjectInfo> CharacterDefinitionResource;

/// The shared description of one kind of character.
class CharacterDefinition
{
public:
    /// Bytes of the buffers file names are formatted into: 255 characters and the terminator.
    enum
    {
        kPathBytes = 256,
    };

    typedef std::map<TypeId, BehaviourBaseDefinition*> BehaviourSet;
    typedef std::map<TypeId, SfxResourceDefinition*> SfxResourceMap;
    typedef std::map<TypeId, EmitterResourceDefinition*> EmitterResourceMap;
    typedef std::map<TypeId, SceneNodeResourceDefinition*> SceneNodeResourceMap;
    /// Level-set type -> (medal type, medal value); filled by the character resource manager.
    struct UnlockRequirement
    {
        TypeId medalType;
        int32_t medalValue;
    };
    typedef std::map<TypeId, UnlockRequirement> UnlockRequirementMap;

    /// Every field at its default; the resource object is created here.
    CharacterDefinition();
    /// Deletes the behaviour set, the resource records, then the resource object.
    virtual ~CharacterDefinition();

    // -- Reading -----------------------------------------------------------------------
    /// Sets Name (and its id), DisplayName and DirPath, then ReadDefinition. A missing DirPath
    /// or display name logs "Invalid DirPath or Name!" and fails.
    bool Load(const char* name, const char* displayName, const char* dirPath);
    /// Reads "%sDefinition.xml" and then "%sBehaviours.xml"; false when the first cannot be
    /// opened (or its name does not fit the path buffer).
    bool ReadDefinition();
    /// Reads "%sBehaviours.xml" into the behaviour set; problems stop the read (logged).
    bool ReadBehaviours();
    /// Adds a variant to the key's entry (the entry created with the energies when missing).
    void AddBehaviour(const TypeId& key, const char* className, const char* sceneGraphPath, const char* spritePath,
                      const char* meshPath, const char* sfxPath, int32_t damage, float energyRequired,
                      float energyCost);

    // -- Resources ---------------------------------------------------------------------
    /// Loads the graphics and audio of the variants and resource maps; once until unloaded.
    void LoadResources();
    /// Releases them again.
    void UnloadResources();
    bool AreResourcesLoaded() const { return m_bResourcesLoaded; }

    // -- Behaviour set -----------------------------------------------------------------
    /// False without an entry for the key; with one, false only when the game's energy rules
    /// are on and the entry needs more than the energy.
    bool CanAffordBehaviour(const TypeId& key, float energy) const;
    /// A variant of the key's entry (random among several), the entry's energy cost in
    /// energyCost; null without an entry or without variants.
    BehaviourDefinition* PickBehaviour(const TypeId& key, float* energyCost) const;
    bool HasBehaviour(const TypeId& key) const { return m_BehaviourSet.find(key) != m_BehaviourSet.end(); }
    /// The key's entry, or null.
    BehaviourBaseDefinition* FindBehaviourEntry(const TypeId& key) const;
    const BehaviourSet& GetBehaviourSet() const { return m_BehaviourSet; }

    /// The character-type table's value of the text, or the current CharacterType.
    int32_t GetCharacterType(const char* text) const;

    // -- Accessors -----------------------------------------------------------------------
    CharacterDefinitionResource* GetResource() { return m_Resource; }
    const PhysicsBodyDefinition& GetBody() const { return m_Body; }
    PhysicsBodyDefinition& GetBody() { return m_Body; }
    const SfxResourceMap& GetSfxResources() const { return m_SfxResources; }
    const EmitterResourceMap& GetEmitterResources() const { return m_EmitterResources; }
    const SceneNodeResourceMap& GetSceneNodeResources() const { return m_SceneNodeResources; }
    /// The weapons of "Params" > "Weapons", in file order.
    const std::vector<CharacterWeaponDefinition>& GetWeapons() const { return m_Weapons; }
    const TypeName& GetNameId() const { return m_NameId; }
    const char* GetName() const { return m_Name.CStr(); }
    const char* GetDisplayName() const { return m_DisplayName.CStr(); }
    const char* GetDirPath() const { return m_DirPath.CStr(); }
    const TypeName& GetClassType() const { return m_ClassType; }
    const TypeName& GetSpawnBehaviourId() const { return m_SpawnBehaviourId; }
    KestSceneNode* GetMeshSceneGraph() { return &m_MeshSceneGraph; }
    UnlockRequirementMap& GetUnlockRequirements() { return m_UnlockRequirements; }

    // -- Fields, in declaration order (defaults in the constructor) ----------------------
    int32_t m_CharacterType;
    KestString m_SpawnBehaviourBaseType;
    bool m_bIsBiped;
    bool m_bIsRideOn;
    KestString m_UnderWaterCostumeName;
    KestString m_OnLandCostumeName;
    bool m_bLocked;
    int32_t m_CoinsRequired;
    bool m_bTakeHitVelocityAllowed;
    bool m_bIsPlayable;
    bool m_bHasUnderwaterAbility;
    bool m_bCanSwitchDirection;
    int32_t m_DefaultHealth;
    int32_t m_DefaultScore;
    bool m_bCanDisplayPointsTextOnDeath;
    bool m_bCanDisplayDamageOnHit;
    float m_InvulnerabilityTime;  // seconds
    float m_RunSpeed;
    float m_RunSpeedVariationRange;
    float m_SprintSpeed;
    float m_SprintAnimSpeed;
    float m_RunAnimSpeedMax;
    float m_WalkSpeed;
    float m_ZDepth;
    bool m_bDeactivateOnWorldBoundExit;
    bool m_bInformSpawnPointOnDeactivate;
    bool m_bDisableGFXOnDeactivate;
    bool m_bTrackTarget;
    bool m_bFaceOwnerOnRearTakeHit;
    bool m_bDieInWater;
    bool m_bUseRigidInIdle;
    bool m_bCamShakeOnLand;
    float m_FallGravityMultiplier;
    bool m_bBounceOffHead;
    float m_DashTime;  // seconds; valid while m_bHasDashTime
    bool m_bHasDashTime;
    bool m_bCanUseRopes;
    int32_t m_CharacterLevel;
    float m_PreAttackTimeout;  // seconds
    float m_OscillateMotionRate;
    float m_OscillateMotionScale;
    float m_HoldTimeAtRangeExtents;  // seconds
    bool m_bFlipOnChangeDirection;
    float m_MinimumBodyRadius;
    float m_MaximumBodyRadius;
    bool m_bOffsetSpriteToFootPos;
    bool m_bRequiresDirectionalSensors;
    TypeName m_ProjectileName;
    bool m_bUseWalkSpeedForInitialVelocity;
    bool m_bFixedRotation;
    bool m_bCanAttack;
    Vector2 m_BounceForce;
    bool m_bUseFootToAttachToZipLines;
    float m_TakeHitEnergyCost;
    float m_DeathEnergyCost;
    bool m_bAllowMultipleHitsOnTheSameFrame;
    bool m_bUseFixedYPosForSorting;
    int32_t m_HitDetectionMethod;
    KestString m_IconPath;
    KestString m_MeshSceneGraphPath;
    Vector2 m_HighWireHandOffset;
    float m_JumpHeight;
    float m_IdleTimeout;  // seconds; valid while m_bHasIdleTimeout
    bool m_bHasIdleTimeout;
    bool m_bIsKillable;
    float m_HoverTimeout;  // seconds
    bool m_bHasJump;
    Vector2 m_FallVelocity;
    bool m_bWalker;
    bool m_bChaser;
    bool m_bAllowPassThrough;
    bool m_bAlwaysIgnoreGravity;
    int32_t m_HPDamageToIssueOnCollision;

private:
    CharacterDefinition(const CharacterDefinition&) = delete;
    CharacterDefinition& operator=(const CharacterDefinition&) = delete;

    /// Reads the keys of "Params" in their fixed order.
    void ReadParams(const TiXmlElement* params);
    /// The "SFX", "Emitter" and "SceneNode" lists of "Params".
    void ReadSfxResources(const TiXmlElement* params);
    void ReadEmitterResources(const TiXmlElement* params);
    void ReadSceneNodeResources(const TiXmlElement* params);
    void ReadWeapons(const TiXmlElement* params);
    /// Formats the three texts one after the other into out (kPathBytes); a name that would be
    /// cut is refused (logged, false, out emptied).
    bool FormatPath(char* out, const char* first, const char* second, const char* third = "") const;

    CharacterDefinitionResource* m_Resource;  // owned
    PhysicsBodyDefinition m_Body;
    SfxResourceMap m_SfxResources;
    EmitterResourceMap m_EmitterResources;
    SceneNodeResourceMap m_SceneNodeResources;
    std::vector<CharacterWeaponDefinition> m_Weapons;
    TypeName m_ClassType;
    TypeName m_NameId;
    KestString m_Name;
    TypeName m_SpawnBehaviourId;
    KestString m_DisplayName;
    KestString m_DirPath;
    UnlockRequirementMap m_UnlockRequirements;
    bool m_bResourcesLoaded;
    KestSceneNode m_MeshSceneGraph;  // embedded
    BehaviourSet m_BehaviourSet;
};

/// Fills the character-type table ("Land" 0, "Air" 1, "LandVehicle" 2, "AirVehicle" 3) once;
/// later calls do nothing. Part of the framework's start-up registration; the lookup also
/// builds it on first use.
void BuildCharacterTypeTable();
