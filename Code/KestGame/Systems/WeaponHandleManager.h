#pragma once
// The weapon-handle-manager system: objects that fire a weapon on their own in a timed cycle
// (how animated level objects shoot), their definitions and the catalogue
// "Weapons//WeaponManagers.xml".
//
// [SECTION] WeaponHandleManagerInfo: the weapon to carry and the fire nodes
// [SECTION] WeaponHandleManagerHandle: the live object ('whmh')
// [SECTION] WeaponHandleManagerManager: the catalogue
//
// Phases of a handle: 0 start, 1 idle, 2 restart the cycle, 3 cycling, 4 stopped (a cycle
// that does not loop has ended). Reset and refresh go to 2.

#include "KestGame/Systems/GameSystem.h"

#include <vector>

class WeaponHandle;

// ---------------------------------------------------------------------------
// [SECTION] WeaponHandleManagerInfo
// ---------------------------------------------------------------------------

/// One step of the firing cycle.
struct WeaponFireNode
{
    float m_FireDelay = 1.0f;  // seconds until this node's turn
    bool m_bCanFire = true;
};

/// The weapon-handle-manager definition record (it keeps the type name "GameObjectInfo"):
/// the game-object record and the "WeaponHandleManagerInfo" element.
class WeaponHandleManagerInfo : public GameObjectInfo
{
public:
    WeaponHandleManagerInfo();

    /// Drops the nodes of an earlier read, runs the game-object read, then reads the
    /// "WeaponHandleManagerInfo" element; 0 when the root has none, else 1.
    int Read(const TiXmlElement* root) override;

    std::vector<WeaponFireNode> m_FireNodes;
    std::string m_WeaponHandleDefinitionPath;
    bool m_bLoopFireNodesEnabled;
    bool m_bFiringIsManuallyControlled;
    bool m_bLaunchFromRestingDirection;
};

typedef SystemDefinitionResource<WeaponHandleManagerInfo, 1316> WeaponHandleManagerResource;

// ---------------------------------------------------------------------------
// [SECTION] WeaponHandleManagerHandle
// ---------------------------------------------------------------------------

/// A weapon fired in a timed cycle (type 'whmh', type name "WeaponHandleManagerHandle").
class WeaponHandleManagerHandle : public GameObject
{
public:
    KEST_DECLARE_NODE_TYPE('w', 'h', 'm', 'h')
    typedef WeaponHandleManagerInfo InfoType;

    enum Phase
    {
        kPhaseStart = 0,
        kPhaseIdle = 1,
        kPhaseRestart = 2,
        kPhaseCycling = 3,
        kPhaseStopped = 4,
    };

    WeaponHandleManagerHandle();
    /// Releases the weapon.
    ~WeaponHandleManagerHandle() override;

    static const TypeName& GetStaticTypeName();
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    WeaponHandleManagerInfo* GetManagerInfo() const { return m_Info.Get(); }

    /// 'time' while playing: the cycle's step; others: the game object's handling. A handle
    /// without a definition answers no message.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    /// The game-object reset, the weapon's reset, then the cycle starts over.
    void Reset() override;
    void Play() override;
    void Pause() override;
    /// The game-object refresh, the weapon's reset, then the cycle starts over.
    int Refresh(World* world, Level* level) override;

    /// A new weapon of the game's class bound to the definition's weapon for the owner, played
    /// when play is set, put under the parent (when given and it accepts it) with its graph at
    /// the depth; 1 when the weapon was bound, else 0.
    int SetupWeapon(GameObject* owner, const Vector2& restingDirection, KestSceneNode* parent, int32_t depth,
                    bool play);
    /// Fires along the aim direction while the cycle runs under manual control.
    void FireManually();
    int IsFiringManuallyControlled() const;
    /// 1 without nodes, past the last node or on a node that does not fire; 0 without a
    /// definition.
    int IsCurrentNodeNonFiring() const;

    void SetAimDirection(const Vector2& direction) { m_AimDirection = direction; }
    void SetTarget(const Vector2& target) { m_TargetPosition = target; }
    const Vector2& GetRestingDirection() const { return m_RestingDirection; }
    WeaponHandle* GetWeapon() const;
    int32_t GetPhase() const { return m_Phase; }
    int32_t GetNodeIndex() const { return m_NodeIndex; }
    float GetCountdown() const { return m_Countdown; }
    bool IsManualFirePending() const { return m_bManualFire; }

private:
    /// The cycle's step of one 'time' message.
    void Step(float dt);
    /// Fires the weapon along the direction; the weapon's owner is told when it fired.
    void FireWeapon(const Vector2& direction);
    /// Countdown, node index and manual fire cleared; phase 2.
    void RestartCycle();

    DefinitionView<WeaponHandleManagerInfo> m_Info;
    KestStrongRef<KestNode> m_Weapon;  // a WeaponHandle
    int32_t m_Phase;
    Vector2 m_RestingDirection;
    Vector2 m_AimDirection;
    Vector2 m_TargetPosition;
    float m_Countdown;
    int32_t m_NodeIndex;
    bool m_bManualFire;
};

/// A new empty weapon handle manager of the class registered under the type id in
/// NodeTypeRegistry<WeaponHandleManagerHandle> (managed, heap-owned), or null.
WeaponHandleManagerHandle* NewWeaponHandleManagerOfType(const TypeId& type);

// ---------------------------------------------------------------------------
// [SECTION] WeaponHandleManagerManager
// ---------------------------------------------------------------------------

/// The game's weapon-handle-manager manager ("WeaponHandleManagerManager").
class WeaponHandleManagerManager : public GameSystemManager<WeaponHandleManagerResource>
{
public:
    static const SystemListFormat kListFormat;

    WeaponHandleManagerManager()
        : GameSystemManager<WeaponHandleManagerResource>("WeaponHandleManagerManager", 0)
    {
    }

    /// Reads "Weapons//WeaponManagers.xml" (a missing list element is reported as 'WeaponList').
    bool LoadWeaponManagerList() { return ReadListFile(kListFormat); }
    int FlushDead() override { return 0; }
    void ClearInstances() override {}
};
