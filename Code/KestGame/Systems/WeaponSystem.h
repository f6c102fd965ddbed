#pragma once
// The weapon catalogue: weapon definitions with their shop terms, firing values and upgrade
// ladders, and the manager that reads "Weapons//Weapons.xml" into one prototype per weapon.
//
// [SECTION] Name tables: weapon categories and upgrade stats
// [SECTION] WeaponUpgrade and its stat classes: one level of one stat's ladder
// [SECTION] WeaponInfo: the weapon definition record
// [SECTION] WeaponManager: the catalogue
//
// An upgrade level is an index into a ladder: 0 is the first "Upgrade" element, -1 means not
// upgraded. Values at a level outside the ladder fall back to the record's own field, texts
// to null.

#include "KestGame/Systems/GameSystem.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TiXmlElement;

// ---------------------------------------------------------------------------
// [SECTION] Name tables
// ---------------------------------------------------------------------------

/// Weapon categories ("None" 0 ... "Explosive" 5).
enum WeaponCategory
{
    kWeaponCategoryNone = 0,
    kWeaponCategorySniperRifle = 1,
    kWeaponCategoryShotgun = 2,
    kWeaponCategoryMachineGun = 3,
    kWeaponCategoryProjectile = 4,
    kWeaponCategoryExplosive = 5,
};

/// Upgrade stats: the index of a stat's upgrade track and the stat argument of GetUpgrades.
enum WeaponUpgradeStat
{
    kWeaponUpgradeDamage = 0,
    kWeaponUpgradeAmmo = 1,
    kWeaponUpgradeFireRate = 2,
    kWeaponUpgradeReloadSpeed = 3,
    kWeaponUpgradeBlastRadius = 4,
    kWeaponUpgradeNone = 6,
};

typedef std::map<std::string, int32_t> WeaponNameTable;

/// The category table, built on first use.
const WeaponNameTable& GetWeaponCategoryTable();
/// The upgrade-stat table (no entry for 5; "None" is 6), built on first use.
const WeaponNameTable& GetWeaponUpgradeStatTable();
/// Builds both tables (the start-up registration runs this before the game starts).
void BuildWeaponNameTables();
/// The stat's name (the first in text order with that value), or null.
const char* GetWeaponUpgradeStatName(int32_t stat);
/// Shots a minute for a fire delay in seconds (60 / delay, rounded up); 0 for a delay that
/// is not positive, and never above INT32_MAX.
int32_t WeaponRoundsPerMinute(float fireDelay);

// ---------------------------------------------------------------------------
// [SECTION] WeaponUpgrade
// ---------------------------------------------------------------------------

/// One level of an upgrade ladder: its prices and texts, and the stat's value at the level.
class WeaponUpgrade
{
public:
    WeaponUpgrade();
    virtual ~WeaponUpgrade() {}

    /// "Cost"; only when it is present "PremiumCost", "ImportTime", "ImportCost",
    /// "ImportPremiumCost", "DisplayName" and "SceneGraphPath"; then in every case the value.
    virtual void Read(const TiXmlElement* element);
    /// The label shown for the stat ("<unknown>" here).
    virtual const char* GetLabel() const { return "<unknown>"; }
    /// The stat the class upgrades (kWeaponUpgradeNone here).
    virtual int32_t GetStat() const { return kWeaponUpgradeNone; }

    int32_t m_Cost;
    int32_t m_PremiumCost;
    float m_ImportTime;  // seconds
    int32_t m_ImportCost;
    int32_t m_ImportPremiumCost;
    std::string m_DisplayName;
    std::string m_SceneGraphPath;

protected:
    /// Reads the subclass's value attribute.
    virtual void ReadValue(const TiXmlElement* element) { (void)element; }
};

/// An ammo level: "CartridgeSize".
class CartridgeSizeUpgrade : public WeaponUpgrade
{
public:
    CartridgeSizeUpgrade() : m_CartridgeSize(0) {}
    const char* GetLabel() const override { return "Ammo"; }
    int32_t GetStat() const override { return kWeaponUpgradeAmmo; }
    int32_t m_CartridgeSize;

protected:
    void ReadValue(const TiXmlElement* element) override;
};

/// A reload level: "CartridgeChangeTime", seconds.
class CartridgeChangeTimeUpgrade : public WeaponUpgrade
{
public:
    CartridgeChangeTimeUpgrade() : m_CartridgeChangeTime(0.0f) {}
    const char* GetLabel() const override { return "Reload"; }
    int32_t GetStat() const override { return kWeaponUpgradeReloadSpeed; }
    float m_CartridgeChangeTime;

protected:
    void ReadValue(const TiXmlElement* element) override;
};

/// A damage level: "DamageAmt".
class DamageAmtUpgrade : public WeaponUpgrade
{
public:
    DamageAmtUpgrade() : m_DamageAmt(0) {}
    const char* GetLabel() const override { return "Damage"; }
    int32_t GetStat() const override { return kWeaponUpgradeDamage; }
    int32_t m_DamageAmt;

protected:
    void ReadValue(const TiXmlElement* element) override;
};

/// A fire-rate level: "FireDelay", seconds.
class FireDelayUpgrade : public WeaponUpgrade
{
public:
    FireDelayUpgrade() : m_FireDelay(0.0f) {}
    const char* GetLabel() const override { return "Fire rate"; }
    int32_t GetStat() const override { return kWeaponUpgradeFireRate; }
    float m_FireDelay;

protected:
    void ReadValue(const TiXmlElement* element) override;
};

/// A blast-radius level: "Radius".
class BlastRadiusUpgrade : public WeaponUpgrade
{
public:
    BlastRadiusUpgrade() : m_BlastRadius(0.0f) {}
    const char* GetLabel() const override { return "Blast Radius"; }
    int32_t GetStat() const override { return kWeaponUpgradeBlastRadius; }
    float m_BlastRadius;

protected:
    void ReadValue(const TiXmlElement* element) override;
};

// ---------------------------------------------------------------------------
// [SECTION] WeaponInfo
// ---------------------------------------------------------------------------

/// The weapon definition record (it keeps the type name "GameObjectInfo").
class WeaponInfo : public GameObjectInfo
{
public:
    typedef std::vector<WeaponUpgrade*> UpgradeList;

    WeaponInfo();
    ~WeaponInfo() override;
    WeaponInfo* AsWeaponInfo() override { return this; }

    /// Drops the ladders of an earlier read, runs the game-object read, then reads the
    /// "WeaponInfo" element; 0 when the root has none, else 1.
    int Read(const TiXmlElement* root) override;
    /// The game decides whether weapon scene graphs load (GameObjectServices).
    int ShouldLoadSceneGraph() const override;

    /// The name of Category, or null when no name has its value.
    const char* GetCategoryName() const;
    /// Sets Category from the table; a text not in it (letter case counts) changes nothing.
    void SetCategoryByName(const char* name);

    // -- Stats at an upgrade level (the base field outside the ladder) -----------------
    int32_t GetCartridgeSize(int level) const;
    float GetCartridgeChangeTime(int level) const;
    float GetFireDelay(int level) const;
    int32_t GetDamageAmt(int level) const;
    float GetBlastRadius(int level) const;

    // -- Fully upgraded (the last level, or the base field without a ladder) -----------
    int32_t GetFullyUpgradedCartridgeSize() const;
    float GetFullyUpgradedCartridgeChangeTime() const;
    float GetFullyUpgradedFireDelay() const;
    int32_t GetFullyUpgradedDamageAmt() const;

    // -- Level texts (null for -1 or a level outside the ladder) --------------------------
    const char* GetCartridgeSizeUpgradeSceneGraphPath(int level) const;
    const char* GetCartridgeSizeUpgradeDisplayName(int level) const;
    const char* GetCartridgeChangeTimeUpgradeSceneGraphPath(int level) const;
    const char* GetCartridgeChangeTimeUpgradeDisplayName(int level) const;
    const char* GetFireDelayUpgradeSceneGraphPath(int level) const;
    const char* GetFireDelayUpgradeDisplayName(int level) const;
    const char* GetDamageAmtUpgradeSceneGraphPath(int level) const;
    const char* GetDamageAmtUpgradeDisplayName(int level) const;

    // -- Ladders (appended, not owned) ---------------------------------------------------
    void CopyCartridgeSizeUpgrades(UpgradeList* out) const;
    void CopyCartridgeChangeTimeUpgrades(UpgradeList* out) const;
    void CopyFireDelayUpgrades(UpgradeList* out) const;
    void CopyBlastRadiusUpgrades(UpgradeList* out) const;
    void CopyDamageAmtUpgrades(UpgradeList* out) const;
    /// Appends the stat's ladder; any other stat appends nothing.
    void GetUpgrades(int32_t stat, UpgradeList* out) const;

    /// Damage per minute at the levels: 60 / (S x D + C) cartridges a minute of S rounds of
    /// A damage (single precision); 0 when S x D + C is 0.
    float GetDamagePerMinute(int damageLevel, int fireDelayLevel, int cartridgeSizeLevel,
                             int changeTimeLevel) const;

    /// Empties the template scene graph and marks it not loaded, so LoadSceneGraph reads it again.
    void ReleaseSceneGraph();
    /// The backpack graph the carrier may show (each weapon object copies it).
    KestSceneNode* GetBackpack() { return &m_Backpack; }
    const char* GetIdentifierText() const { return m_IdentifierText.c_str(); }
    const char* GetProjectilePath() const { return m_ProjectilePath.c_str(); }

    // -- Fields ---------------------------------------------------------------------------
    bool m_bSetupDirectionIsLeft;
    bool m_bFireBehindDisabled;
    int32_t m_Cost;
    int32_t m_PremiumCost;
    int32_t m_ImportCost;
    int32_t m_ImportPremiumCost;
    float m_ImportTime;  // seconds
    int32_t m_RentalCost;
    int32_t m_RentalPremiumCost;
    int32_t m_RentalUsageAmount;
    bool m_bTwoHanded;
    float m_ReloadTime;  // seconds
    int32_t m_CartridgeSize;
    float m_CartridgeChangeTime;  // seconds
    bool m_bCartridgeChangeAutomatic;
    bool m_bIsScoped;
    float m_FireDelay;  // seconds
    float m_BlastRadius;
    TypeName m_Identifier;
    std::string m_IdentifierText;
    std::string m_Name;
    std::string m_IconSceneGraphPath;
    std::string m_Description;
    std::string m_ProjectilePath;
    float m_LaunchForce;
    int32_t m_LaunchAmount;
    float m_SpreadRange;  // degrees
    int32_t m_ShotPerProjectile;
    float m_ShotSpreadRangeInDegrees;
    float m_ShotSpreadDistMin;
    float m_ShotSpreadDistMax;
    int32_t m_DamageAmt;  // negative: the projectile definition's own damage
    bool m_bWeaponSpriteEnableAllowed;
    TypeId m_ArmType;
    int32_t m_Category;

    UpgradeList m_CartridgeSizeUpgrades;
    UpgradeList m_CartridgeChangeTimeUpgrades;
    UpgradeList m_DamageAmtUpgrades;
    UpgradeList m_FireDelayUpgrades;
    UpgradeList m_BlastRadiusUpgrades;

private:
    void DeleteUpgrades();

    KestSceneNode m_Backpack;  // embedded: never released through references
};

typedef SystemDefinitionResource<WeaponInfo, 2516> WeaponResource;

// ---------------------------------------------------------------------------
// [SECTION] WeaponManager
// ---------------------------------------------------------------------------

/// The weapon catalogue ("WeaponManager"): one prototype weapon per entry of
/// "Weapons//Weapons.xml", found by its Identifier. Lookups may run on any thread while the
/// list is read on another.
class WeaponManager : public GameSystemManager<WeaponResource>
{
public:
    static const SystemListFormat kListFormat;

    WeaponManager() : GameSystemManager<WeaponResource>("WeaponManager", 0), m_Loaded(1) {}

    /// Binds a weapon to the named definition: its scene graph loaded once, the bind, the
    /// owner given (when there is one), 'refr'. 0 when the manager gives no definition.
    int BindWeapon(const char* tag, const char* name, GameObject* weapon, KestNode* owner);
    /// Reads the catalogue; the prototypes come from the installed factory (the game's
    /// weapon class), an entry is skipped when it makes none.
    bool LoadWeaponList() { return ReadListFile(kListFormat); }

    /// The record of the first prototype in catalogue order whose Identifier code is the
    /// given one (the extra word is not compared), or null.
    WeaponInfo* FindWeaponInfo(uint32_t identifier);
    /// The definition name of that prototype, or null (none, or a prototype without resource).
    const char* FindWeaponPath(uint32_t identifier);
    /// Loads the weapon's scene graph when it is not loaded (the player equips it).
    void LoadWeaponSceneGraph(uint32_t identifier);
    /// Empties the weapon's scene graph when it is loaded (the player unequips it).
    void ReleaseWeaponSceneGraph(uint32_t identifier);

    /// The definitions bound for carriers are kept until the level ends: the last carrier of
    /// a weapon leaving and the next arriving do not read its definition again. Lets them go
    /// (each goes with its last weapon).
    void ReleaseCarrierDefinitions() { m_CarrierDefinitions.clear(); }
    size_t GetCarrierDefinitionCount() const { return m_CarrierDefinitions.size(); }

    /// 0 while the catalogue is being read, else 1.
    int IsLoaded() const { return m_Loaded.load(std::memory_order_acquire); }
    int FlushDead() override { return 0; }
    void ClearInstances() override {}

protected:
    void BeforeBind(WeaponResource* resource) override;
    int BindPrototype(const char* tag, const char* path, ResourceContainer* prototype) override
    {
        return BindWeapon(tag, path, static_cast<GameObject*>(prototype), nullptr);
    }
    void OnListElementFound() override { m_Loaded.store(0, std::memory_order_release); }
    void OnListRead() override { m_Loaded.store(1, std::memory_order_release); }
    /// Hands the weapon (a WeaponHandle when an owner is given) its carrier, a game object.
    virtual void AssignOwner(GameObject* weapon, KestNode* owner);

private:
    /// The first prototype with the identifier (the prototype list's lock held by the caller).
    GameObject* FindPrototypeLocked(uint32_t identifier);

    std::atomic<int> m_Loaded;
    /// The definitions of carriers' weapons (main thread: carriers' weapons are bound there).
    std::vector<KestStrongRef<KestResourceBase>> m_CarrierDefinitions;
};
