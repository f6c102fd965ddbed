#pragma once
// The live weapon (type 'weap'): a game object bound to a weapon definition. It finds the
// parts of its scene graph (grips, barrel, muzzle, recoil, shell casing and their effects),
// runs the firing state machine (fire delay, reload wait, cartridge change), counts the
// rounds of its cartridge and launches projectiles through the projectile system. A weapon
// carried by the player fires with the upgrade levels the player owns.
//
// States: a request is an even value, SetState turns it into the odd state after it:
//   0 -> 1 empty (the cartridge must be changed by hand), 2 -> 3 changing the cartridge,
//   4 -> 5 reload wait after a fire delay, 6 -> 7 ready, 8 -> 9 firing (the fire delay runs).

#include "KestGame/Objects/GameObject/GameObject.h"
#include "KestGame/Systems/GameSystem.h"
#include "KestGame/Systems/WeaponSystem.h"

#include <cstdint>

class InventoryItemWeapon;

/// A live weapon.
class WeaponHandle : public GameObject
{
public:
    KEST_DECLARE_NODE_TYPE('w', 'e', 'a', 'p')
    typedef WeaponInfo InfoType;

    /// The type name "WeaponHandle" under which objects are created by name.
    static const TypeName& GetStaticTypeName()
    {
        static const TypeName s_Name("WeaponHandle");
        return s_Name;
    }
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }

    /// Weapon states and the requests that lead to them.
    enum FireState
    {
        kFireStateIdle = 0,  ///< also the request of the empty state
        kFireStateEmpty = 1,
        kRequestCartridgeChange = 2,
        kFireStateChangingCartridge = 3,
        kRequestReloadWait = 4,
        kFireStateReloadWait = 5,
        kRequestReady = 6,
        kFireStateReady = 7,
        kRequestFire = 8,
        kFireStateFiring = 9,
    };

    /// The category bit of weapons (no name in the game-object set).
    static const uint32_t kWeaponCategory = 16384;

    /// An empty weapon: unbound, stopped, state 0, category 16384.
    WeaponHandle();
    /// Leaves its parent, its backpack graph leaves its parent; parts and owner released.
    ~WeaponHandle() override;

    // -- Memory ----------------------------------------------------------------------------
    /// Weapons come and go with the characters that carry them: the memory of a deleted weapon
    /// waits for the next weapon of its size, which is constructed anew in it.
    static void* operator new(size_t size);
    static void operator delete(void* memory, size_t size);
    /// Construction in a caller's memory.
    static void* operator new(size_t size, void* memory)
    {
        (void)size;
        return memory;
    }
    static void operator delete(void* memory, void* place)
    {
        (void)memory;
        (void)place;
    }
    /// Blocks kept at most (beyond them a deleted weapon's memory is freed).
    static constexpr int kMaxSpareBlocks = 32;
    static int GetSpareBlockCount();
    /// Frees the kept blocks.
    static void ReleaseSpareBlocks();

    /// The bound weapon definition, or null.
    WeaponInfo* GetWeaponInfo() const { return m_Info.Get(); }

    // -- Node and game object --------------------------------------------------------------
    /// 'time': the step (a weapon without a definition ignores every message); 'refr' and the
    /// others: the game object's handling.
    int HandleMessage(const TypeId* sender, const TypeId* message) override;
    void Play() override;
    void Pause() override;
    /// Binds the named weapon definition through the game (no owner).
    int Load(const char* name) override;
    /// The game-object refresh, then ready (state 7) with a full cartridge and the barrel motion
    /// restarted.
    int Refresh(World* world, Level* level) override;
    /// Weapons are stepped by engine timer 4.
    int GetTimerIndex() override { return 4; }
    /// The game-object parts, then the weapon's own.
    void BindSceneGraph() override;

    // -- Firing ----------------------------------------------------------------------------
    /// Fires from owner along the aim direction at the target point; true when the shot went
    /// (also when the definition names no projectile). False in states 1, 3 and 5, while a fire
    /// delay runs, and without a definition.
    virtual bool Fire(GameObject* owner, const Vector2& aimDirection, const Vector2& aimTarget);
    /// After each launched projectile: the owner records a hit when the projectile has already
    /// destroyed something, else a miss.
    virtual void RecordShot(GameObject* projectile, GameObject* owner);
    /// Launches the definition's extra shots around the main projectile; 0 without any.
    virtual int OnProjectileLaunched(GameObject* projectile, GameObject* owner, const Vector2& position,
                                     const Vector2& direction, const Vector2& velocity, const Vector2& target);
    /// A cartridge change when the cartridge is not full.
    void Reload();
    /// The table of the header comment.
    void SetState(int32_t request);
    int32_t GetFireState() const { return m_FireState; }
    /// Sets the state as it is (no request handling).
    void SetFireState(int32_t state) { m_FireState = state; }
    bool IsFiring() const { return m_FireState == kFireStateFiring; }
    bool IsChangingCartridge() const { return m_FireState == kFireStateChangingCartridge; }
    float GetCartridgeChangeTimeRemaining();
    float GetStateTimer() const { return m_StateTimer; }
    int32_t GetAmmo() const { return m_Ammo; }
    void SetAmmo(int32_t ammo) { m_Ammo = ammo; }
    /// The world position of the muzzle locator, else of the muzzle effect; false (out
    /// untouched) when neither exists.
    bool GetMuzzlePosition(Vector4* position);
    float GetLaunchForce() const { return m_LaunchForce; }
    /// The speed the next shots are launched with, until the next refresh takes the
    /// definition's "LaunchForce" again (a launcher that aims by lobbing sets it per shot).
    void SetLaunchForce(float force) { m_LaunchForce = force; }
    GameObject* GetOwner() const { return m_Owner.Get(); }
    void SetOwner(GameObject* owner) { m_Owner.Set(owner); }

    // -- Effective stats (the player's upgrade levels for the player's weapon) --------------
    int32_t GetCartridgeSize();
    float GetEffectiveCartridgeChangeTime();
    float GetEffectiveFireDelay();
    int32_t GetEffectiveDamageAmt();
    float GetEffectiveBlastRadius();
    /// The player's inventory item of this weapon, or null (no definition, owner not the
    /// playing player character, no such item or an item that is not a weapon).
    InventoryItemWeapon* GetPlayerInventoryItem();

    // -- Definition pass-throughs (neutral without a definition) ----------------------------
    const TypeName& GetIdentifier() const;
    const char* GetIdentifierText() const;
    const char* GetWeaponName() const;
    const char* GetIconSceneGraphPath() const;
    int32_t GetCost() const;
    int32_t GetPremiumCost() const;
    int32_t GetRentalUsageAmount() const;
    int32_t GetRentalCost() const;
    int32_t GetRentalPremiumCost() const;
    int32_t GetImportCost() const;
    int32_t GetImportPremiumCost() const;
    float GetImportTime() const;
    /// Whether the weapon's art faces left: the definition's "SetupDirectionIsLeft", copied at
    /// refresh (a carrier may set it by hand).
    virtual bool IsSetupDirectionLeft() const { return m_bSetupDirectionLeft; }
    void SetSetupDirectionLeft(bool left) { m_bSetupDirectionLeft = left; }
    bool IsFireBehindDisabled() const;
    bool IsTwoHanded() const;
    bool IsScoped() const;
    TypeId GetArmType() const;

    // -- Parts -----------------------------------------------------------------------------
    KestSceneNode* GetBackpack() const { return m_Backpack.Get(); }
    KestSceneNode* GetBody() const { return m_Body.Get(); }
    KestSceneNode* GetPrimaryGrip() const { return m_PrimaryGrip.Get(); }
    KestSceneNode* GetSecondaryGrip() const { return m_SecondaryGrip.Get(); }
    KestSceneNode* GetBarrel() const { return m_Barrel.Get(); }
    KestSceneNode* GetMuzzleLocator() const { return m_MuzzleLocator.Get(); }
    KestSceneNode* GetRecoilLocator() const { return m_RecoilLocator.Get(); }
    KestSceneNode* GetMuzzleEffect() const { return m_MuzzleEffect.Get(); }
    KestSceneNode* GetRecoilEffect() const { return m_RecoilEffect.Get(); }
    KestSceneNode* GetShellEffect() const { return m_ShellEffect.Get(); }
    float GetBarrelDuration() const { return m_BarrelDuration; }

protected:
    /// Launches the shot's projectiles; true unless there is no definition.
    bool Launch(GameObject* owner, const Vector2& aimDirection, const Vector2& aimTarget);
    /// A projectile of the definition's projectile path through the game's projectile system.
    GameObject* CreateProjectile(const char* path, GameObject* owner, const Vector2& position,
                                 const Vector2& direction, const Vector2& velocity, const Vector2& target);
    /// The state timers, the finished effects and the barrel motion of one step.
    void Step(float dt);
    /// The stat's upgrade level for the player's weapon: -1 for the base value.
    int GetUpgradeLevel(int stat);

    DefinitionView<WeaponInfo> m_Info;
    int32_t m_FireState;
    bool m_bBarrelForward;
    float m_BarrelTime;
    float m_BarrelDuration;
    float m_LaunchForce;
    KestStrongRef<KestSceneNode> m_Backpack;
    KestWeakRef<KestSceneNode> m_Body;
    KestWeakRef<KestSceneNode> m_PrimaryGrip;
    KestWeakRef<KestSceneNode> m_SecondaryGrip;
    KestWeakRef<KestSceneNode> m_Barrel;
    KestWeakRef<KestSceneNode> m_BarrelStart;
    KestWeakRef<KestSceneNode> m_BarrelEnd;
    KestWeakRef<KestSceneNode> m_FireDelayPart;
    KestWeakRef<KestSceneNode> m_MuzzleLocator;
    KestWeakRef<KestSceneNode> m_RecoilLocator;
    KestWeakRef<KestSceneNode> m_MuzzleEffect;
    KestWeakRef<KestSceneNode> m_RecoilEffect;
    KestWeakRef<KestSceneNode> m_ShellEffect;
    KestWeakRef<KestSceneNode> m_ReloadWaitPart;
    KestWeakRef<KestSceneNode> m_CartridgeChangePart;
    float m_StateTimer;
    int32_t m_Ammo;
    KestWeakRef<GameObject> m_Owner;
    bool m_bSetupDirectionLeft;
};

/// A new empty weapon of the class registered under the type id in NodeTypeRegistry<WeaponHandle>
/// (managed, heap-owned), or null when none is.
WeaponHandle* NewWeaponOfType(const TypeId& type);
