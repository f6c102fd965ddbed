#pragma once
// The mesh resource container ('mrco'): the companion a game object builds over the 2D
// skeletal mesh of its scene graph ('main' > 'mesh'). Artists drive it through names in the
// skeleton:
//   "EmitterLocator_<key>[-...-<definition>]" bones place effect emitters, switched by the
//     animation events "ActivateEmitter" / "DeactivateEmitter" whose text is the key;
//   "Damage_..." animations play at random when the owner is hit (one hit in four) and all at
//     once when it dies, each at most once; their events with "-" throw debris particles;
//   "Targets_<key>-<definition>" bones spawn target dummies jointed to the owner, active while
//     the weapon set of the same key runs;
//   "Weapon_<key>-...-<definition>" bones carry weapon handle managers, grouped into sets whose
//     "Weapon_<key>_Enter_<order>", "..._Attack..." and "..._Exit..." animations enter, fire and
//     leave them; sets take turns by order number and aim by inverse kinematics.
//
// [SECTION] Records
// [SECTION] MeshResourceContainer

#include "KestEngine/Base/Graphics/KestMesh2D.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/Misc/KestNode.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class EmitterHandle;
class GameObject;
class KestSceneNode;
class TargetDummy;
class WeaponHandleManagerHandle;

// ---------------------------------------------------------------------------
// [SECTION] Records
// ---------------------------------------------------------------------------

/// A hit the owner queued since the last update.
struct MeshPendingHit
{
    Vector2 position;
    Vector2 direction;
    int32_t damage;
};

/// A damage animation: its name up to the first "-", its full name, its events and, for the
/// events with "-", the particle named after the "-".
struct MeshDamageAnimation
{
    bool played = false;
    std::string name;
    std::string fullName;
    std::vector<std::string> eventNames;
    std::vector<std::string> particleNames;
};

/// An emitter at a bone.
struct MeshLocatorEmitter
{
    bool active = false;
    KestStrongRef<EmitterHandle> emitter;
    int32_t boneIndex = 0;
};

/// A hit target: its damage animations and its dummy.
struct MeshTargetEntry
{
    std::vector<MeshDamageAnimation> damageAnimations;
    KestStrongRef<TargetDummy> dummy;
    int32_t flag = 1;
};

/// One weapon bone of a set. The set's order and animation names live in its first slot.
struct WeaponSetSlot
{
    enum State
    {
        kIdle = 0,
        kEntering = 3,
        kReady = 4,
    };
    int32_t order = 0;
    int32_t state = kIdle;
    std::string enterName;
    std::string attackName;
    std::string exitName;
    bool firing = false;
    KestStrongRef<KestSceneNode> locator;
    KestStrongRef<WeaponHandleManagerHandle> weapon;
};

/// The shot from origin at the speed that meets a target moving from target with velocity;
/// false when the shot can never meet it.
bool ComputeInterceptPoint(const Vector2& origin, float speed, const Vector2& target, const Vector2& velocity,
                           Vector2* intercept);

// ---------------------------------------------------------------------------
// [SECTION] MeshResourceContainer
// ---------------------------------------------------------------------------

class MeshResourceContainer : public KestNode
{
public:
    KEST_DECLARE_NODE_TYPE('m', 'r', 'c', 'o')

    typedef std::map<std::string, std::vector<MeshLocatorEmitter>> EmitterMap;
    typedef std::map<std::string, std::vector<WeaponSetSlot>> WeaponSetMap;
    typedef std::map<std::string, MeshTargetEntry> TargetMap;

    /// Builds the emitters, damage animations, weapon sets and target bones of the mesh (none
    /// without a mesh). The owner is held weakly: it holds the container.
    MeshResourceContainer(GameObject* owner, KestMesh2DHandle* mesh, bool singleIkTarget);
    /// Every target dummy leaves the World; the rest goes with the members.
    ~MeshResourceContainer() override;

    /// Each frame: while the owner plays the weapon slots and the cycle, then the emitters,
    /// then the queued hits.
    void Update();
    /// Before a character is moved to its spawn position: the cycle restarts and the targets
    /// are set up.
    void ResetForSpawn();
    /// Queues a hit of the owner.
    void QueueHit(const Vector2& position, const Vector2& direction, int32_t damage);
    /// "ActivateEmitter" / "DeactivateEmitter" with a locator key.
    void OnActivateEmitter(const char* key);
    void OnDeactivateEmitter(const char* key);
    /// A target dummy per new target key, jointed to the owner, paused.
    void SetupTargets();
    /// The owner's base animation: the named animation loops on track 0. With restart the
    /// emitters are switched off first and the animation starts over even when it is already
    /// the one playing; without, an animation already playing goes on.
    void PlayAnimation(const char* name, bool restart);

    // -- Weapon sets -------------------------------------------------------------------------
    /// The aim target (and the object aimed at, when given).
    void SetAimTarget(GameObject* object, const Vector2& position, const Vector2& velocity);
    /// The aim point alone (the other aim values cleared).
    void SetAimPoint(const Vector2& position);
    /// Everything stops, then the set starts.
    void StartWeaponSetExclusive(const char* key);
    /// Mode 0 selects exactly the named sets (a firing one restarts its weapons), mode 1 only
    /// starts them.
    void SetActiveComponents(const std::vector<std::string>& keys, int mode);
    /// The weapon-set keys in map order.
    std::vector<std::string> GetComponentNames() const;
    /// AimWeapons, then every slot of each firing set asks its weapon to fire.
    void UpdateWeapons();
    void PauseAll();
    void ResumeFiringSlots();
    void UpdateWeaponSlots();
    void CycleWeaponSets();
    void StartWeaponSet(const std::string& key);
    void StopWeaponSet(const std::string& key);
    void AimWeapons();

    void SetAutoCycle(bool on) { m_bAutoCycle = on; }
    bool IsAutoCycle() const { return m_bAutoCycle; }
    void SetStopAllOnVolleyEnd(bool on) { m_bStopAllOnVolleyEnd = on; }
    void SetEmitterOffset(const Vector2& offset) { m_EmitterOffset = offset; }

    // -- Reading -------------------------------------------------------------------------------
    GameObject* GetOwner() const;
    KestMesh2DHandle* GetMesh() const { return m_Mesh.Get(); }
    const EmitterMap& GetEmitters() const { return m_Emitters; }
    const WeaponSetMap& GetWeaponSets() const { return m_WeaponSets; }
    const TargetMap& GetTargets() const { return m_Targets; }
    const std::vector<MeshDamageAnimation>& GetDamageAnimations() const { return m_DamageAnimations; }
    const std::vector<MeshPendingHit>& GetPendingHits() const { return m_PendingHits; }
    int32_t GetCycleState() const { return m_CycleState; }
    int32_t GetCycleIndex() const { return m_CycleIndex; }
    bool IsSetFiring(const std::string& key) const;

private:
    void Init();
    std::vector<MeshDamageAnimation> BuildDamageAnimations(const std::vector<std::string>& names) const;
    void SetUpWeaponSets();
    void CreateWeapons();
    void UpdateEmitters();
    void ProcessHits();
    /// Plays one of the remaining damage animations (see the header comment); false when none.
    bool PlayRandomDamageAnimation();
    void ThrowDebris(const MeshDamageAnimation& animation);
    /// The bone's position scaled by the mesh (the bare offset for the root or a bad index).
    Vector2 BonePosition(int32_t boneIndex) const;
    Vector2 OwnerBase() const;
    Vector2 MeshScale() const;
    void SetEmittersActive(const char* key, bool active);
    static void OnEmitterEvent(void* user, const char* eventName, const char* stringValue, int intValue,
                               float floatValue);

    KestWeakRef<GameObject> m_Owner;
    KestStrongRef<KestMesh2DHandle> m_Mesh;
    std::vector<MeshPendingHit> m_PendingHits;
    std::vector<MeshDamageAnimation> m_DamageAnimations;
    EmitterMap m_Emitters;
    Vector2 m_EmitterOffset;
    BoneInfoMap m_EmitterBones;
    WeaponSetMap m_WeaponSets;
    BoneInfoMap m_WeaponBones;
    TargetMap m_Targets;
    BoneInfoMap m_TargetBones;
    int32_t m_CycleState;
    int32_t m_CycleIndex;
    KestStrongRef<GameObject> m_AimTargetObject;
    Vector2 m_AimTarget;
    Vector2 m_AimTargetVelocity;
    bool m_bSingleIkTarget;
    bool m_bAutoCycle;
    bool m_bStopAllOnVolleyEnd;
};
