/*
 * Turns weapon definitions in XML into WeaponInfo records and binds them to weapon objects. A read
 * fills the base values and one ladder of upgrades per stat; the getters then take a level and
 * pick the ladder entry or fall back to the base value. WeaponInfo owns the ladder entries, so
 * pointers handed out last only until the next read or its destruction. The manager acquires a
 * definition by name, loads its scene graph, binds it, assigns the owner and sends a refresh, in
 * that order. Prototypes are searched by identifier code under the lock of their list.
 */
#include "KestGame/Systems/WeaponSystem.h"

#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Systems/Weapon/WeaponHandle.h"

#include <tinyxml.h>

#include <cmath>
#include <cstdlib>

// ---------------------------------------------------------------------------
// Name tables
// ---------------------------------------------------------------------------

const WeaponNameTable& GetWeaponCategoryTable()
{
    // Built on the first call and shared from then on. The "Category" attribute is matched against
    // these names, so renaming one changes which definitions are understood.
    static const WeaponNameTable s_Table = {
        {"None", kWeaponCategoryNone},
        {"Sniper Rifle", kWeaponCategorySniperRifle},
        {"Shotgun", kWeaponCategoryShotgun},
        {"Machine Gun", kWeaponCategoryMachineGun},
        {"Projectile", kWeaponCategoryProjectile},
        {"Explosive", kWeaponCategoryExplosive},
    };
    return s_Table;
}

const WeaponNameTable& GetWeaponUpgradeStatTable()
{
    static const WeaponNameTable s_Table = {
        {"None", kWeaponUpgradeNone},
        {"Damage", kWeaponUpgradeDamage},
        {"Reload Speed", kWeaponUpgradeReloadSpeed},
        {"Ammo", kWeaponUpgradeAmmo},
        {"Fire Rate", kWeaponUpgradeFireRate},
        {"Blast Radius", kWeaponUpgradeBlastRadius},
    };
    return s_Table;
}

// Called for the side effect: each getter builds its local static table, so the work is done here
// and not at the first lookup.
void BuildWeaponNameTables()
{
    GetWeaponCategoryTable();
    GetWeaponUpgradeStatTable();
}

namespace
{
/// The first name in text order with the value, or null.
const char* NameOfValue(const WeaponNameTable& table, int32_t value)
{
    // The table is keyed by name, so finding a value means walking it. The returned text belongs
    // to the static table and outlives the call.
    for (WeaponNameTable::const_iterator it = table.begin(); it != table.end(); ++it)
    {
        if (it->second == value)
            return it->first.c_str();
    }
    return nullptr;
}

/// Copies a text attribute when present.
void ReadText(const TiXmlElement* element, const char* name, std::string* value)
{
    if (const char* text = element->Attribute(name))
        *value = text;
}

// Levels count from 0: a ladder of three entries takes 0 to 2. Other levels, such as -1, mean that
// no upgrade applies.
bool InLadder(const WeaponInfo::UpgradeList& ladder, int level)
{
    return level >= 0 && size_t(level) < ladder.size();
}

// The cast is unchecked, so Upgrade must be the class that ReadLadder created for this same
// ladder.
template <class Upgrade>
const Upgrade* AtLevel(const WeaponInfo::UpgradeList& ladder, int level)
{
    return InLadder(ladder, level) ? static_cast<const Upgrade*>(ladder[size_t(level)]) : nullptr;
}

template <class Upgrade>
const Upgrade* LastLevel(const WeaponInfo::UpgradeList& ladder)
{
    return ladder.empty() ? nullptr : static_cast<const Upgrade*>(ladder.back());
}

// The text belongs to the ladder entry. An entry without a name gives an empty string, whereas a
// level outside the ladder gives null.
const char* DisplayNameAt(const WeaponInfo::UpgradeList& ladder, int level)
{
    return InLadder(ladder, level) ? ladder[size_t(level)]->m_DisplayName.c_str() : nullptr;
}

const char* SceneGraphPathAt(const WeaponInfo::UpgradeList& ladder, int level)
{
    return InLadder(ladder, level) ? ladder[size_t(level)]->m_SceneGraphPath.c_str() : nullptr;
}

// Adds pointers behind whatever the list already holds. The entries are shared, not cloned, so the
// receiver must not delete them. A null list is ignored.
void Append(const WeaponInfo::UpgradeList& ladder, WeaponInfo::UpgradeList* out)
{
    if (out)
        out->insert(out->end(), ladder.begin(), ladder.end());
}

/// The ladder under the stat's element of "WeaponInfo": from the first "Upgrade" on, every
/// following element, whatever its name.
template <class Upgrade>
void ReadLadder(const TiXmlElement* info, const char* stat, WeaponInfo::UpgradeList* ladder)
{
    const TiXmlElement* element = FindDefinitionElement(info, stat);
    if (!element)
        return;
    for (const TiXmlElement* level = element->FirstChildElement("Upgrade"); level;
         level = level->NextSiblingElement())
    {
        // The order in the file decides the level: the first element read becomes level 0. The
        // ladder takes ownership, and DeleteUpgrades frees the entry.
        Upgrade* upgrade = new Upgrade();
        upgrade->Read(level);
        ladder->push_back(upgrade);
    }
}
} // namespace

const char* GetWeaponUpgradeStatName(int32_t stat)
{
    return NameOfValue(GetWeaponUpgradeStatTable(), stat);
}

// Rounds up to whole shots: a delay of 0.7 gives 60 / 0.7 = 85.7, so 86.
int32_t WeaponRoundsPerMinute(float fireDelay)
{
    // Written as a negated comparison so that NaN is turned away together with zero and negative
    // delays.
    if (!(fireDelay > 0.0f))
        return 0;
    // Single precision, as the fire delay is stored: 60 / 0.12f is 500 shots, not 501.
    const float rounds = std::ceil(60.0f / fireDelay);
    // 2147483648 is 2^31, one more than int32_t can hold. Converting such a value would be
    // undefined, so very small delays end at INT32_MAX.
    return rounds >= 2147483648.0f ? INT32_MAX : int32_t(rounds);
}

// ---------------------------------------------------------------------------
// WeaponUpgrade
// ---------------------------------------------------------------------------

WeaponUpgrade::WeaponUpgrade() : m_Cost(0), m_PremiumCost(0), m_ImportTime(0.0f), m_ImportCost(0), m_ImportPremiumCost(0)
{
}

void WeaponUpgrade::Read(const TiXmlElement* element)
{
    if (!element)
        return;
    // "Cost" is the gate for the shop and display attributes: when it is not read, they are
    // skipped even if present. The stat's own value is read either way.
    if (ReadDefinitionInt(element, "Cost", &m_Cost))
    {
        ReadDefinitionInt(element, "PremiumCost", &m_PremiumCost);
        ReadDefinitionFloat(element, "ImportTime", &m_ImportTime);
        ReadDefinitionInt(element, "ImportCost", &m_ImportCost);
        ReadDefinitionInt(element, "ImportPremiumCost", &m_ImportPremiumCost);
        ReadText(element, "DisplayName", &m_DisplayName);
        ReadText(element, "SceneGraphPath", &m_SceneGraphPath);
    }
    ReadValue(element);
}

// ReadValue is the hook that WeaponUpgrade::Read calls last; each subclass takes the one attribute
// that holds its stat.
void CartridgeSizeUpgrade::ReadValue(const TiXmlElement* element)
{
    ReadDefinitionInt(element, "CartridgeSize", &m_CartridgeSize);
}

void CartridgeChangeTimeUpgrade::ReadValue(const TiXmlElement* element)
{
    ReadDefinitionFloat(element, "CartridgeChangeTime", &m_CartridgeChangeTime);
}

void DamageAmtUpgrade::ReadValue(const TiXmlElement* element)
{
    ReadDefinitionInt(element, "DamageAmt", &m_DamageAmt);
}

void FireDelayUpgrade::ReadValue(const TiXmlElement* element)
{
    ReadDefinitionFloat(element, "FireDelay", &m_FireDelay);
}

// The attribute is "Radius" here, although the ladder's element is "BlastRadius".
void BlastRadiusUpgrade::ReadValue(const TiXmlElement* element)
{
    ReadDefinitionFloat(element, "Radius", &m_BlastRadius);
}

// ---------------------------------------------------------------------------
// WeaponInfo
// ---------------------------------------------------------------------------

WeaponInfo::WeaponInfo()
    : m_bSetupDirectionIsLeft(false),
      m_bFireBehindDisabled(true),
      m_Cost(0),
      m_PremiumCost(0),
      m_ImportCost(0),
      m_ImportPremiumCost(0),
      m_ImportTime(0.0f),
      m_RentalCost(0),
      m_RentalPremiumCost(0),
      m_RentalUsageAmount(1),
      m_bTwoHanded(false),
      m_ReloadTime(0.0f),
      m_CartridgeSize(2147483647),
      m_CartridgeChangeTime(0.0f),
      m_bCartridgeChangeAutomatic(true),
      m_bIsScoped(false),
      m_FireDelay(0.0f),
      m_BlastRadius(-1.0f),
      m_LaunchForce(1.0f),
      m_LaunchAmount(1),
      m_SpreadRange(0.0f),
      m_ShotPerProjectile(0),
      m_ShotSpreadRangeInDegrees(0.0f),
      m_ShotSpreadDistMin(20.0f),
      m_ShotSpreadDistMax(30.0f),
      m_DamageAmt(-1),
      m_bWeaponSpriteEnableAllowed(true),
      m_Category(kWeaponCategoryNone)
{
}

WeaponInfo::~WeaponInfo()
{
    DeleteUpgrades();
}

// Clearing each ladder after the deletes matters because this runs both at the start of a read and
// in the destructor; stale pointers would be deleted twice.
void WeaponInfo::DeleteUpgrades()
{
    // A new ladder has to be listed here as well as filled in Read, or its entries would leak and
    // pile up on a second read.
    UpgradeList* ladders[] = {&m_CartridgeSizeUpgrades, &m_CartridgeChangeTimeUpgrades, &m_DamageAmtUpgrades,
                              &m_FireDelayUpgrades, &m_BlastRadiusUpgrades};
    for (UpgradeList* ladder : ladders)
    {
        for (WeaponUpgrade* upgrade : *ladder)
            delete upgrade;
        ladder->clear();
    }
}

int WeaponInfo::ShouldLoadSceneGraph() const
{
    return GetGameObjectServices()->ShouldLoadWeaponSceneGraphs();
}

// Returns 0 when the root has no "WeaponInfo" element, by which time the old ladders are gone and
// the game-object part has been read. Text fields are not cleared first, so one whose attribute is
// absent keeps its earlier value.
int WeaponInfo::Read(const TiXmlElement* root)
{
    DeleteUpgrades();
    GameObjectInfo::Read(root);
    const TiXmlElement* info = FindDefinitionElement(root, "WeaponInfo");
    if (!info)
        return 0;

    ReadText(info, "Name", &m_Name);
    // An empty identifier is kept as text but leaves m_Identifier as it was. That id's code is
    // what the manager's lookups compare.
    if (const char* identifier = info->Attribute("Identifier"))
    {
        m_IdentifierText = identifier;
        if (identifier[0])
            m_Identifier = TypeName(identifier);
    }
    if (const char* category = info->Attribute("Category"))
        SetCategoryByName(category);
    ReadText(info, "IconSceneGraphPath", &m_IconSceneGraphPath);
    ReadText(info, "Description", &m_Description);
    ReadDefinitionInt(info, "Cost", &m_Cost);
    ReadDefinitionInt(info, "PremiumCost", &m_PremiumCost);
    ReadDefinitionInt(info, "ImportCost", &m_ImportCost);
    ReadDefinitionInt(info, "ImportPremiumCost", &m_ImportPremiumCost);
    ReadDefinitionFloat(info, "ImportTime", &m_ImportTime);
    ReadDefinitionInt(info, "RentalCost", &m_RentalCost);
    ReadDefinitionInt(info, "RentalPremiumCost", &m_RentalPremiumCost);
    ReadDefinitionInt(info, "RentalUsageAmount", &m_RentalUsageAmount);
    ReadDefinitionBool(info, "WeaponSpriteEnableAllowed", &m_bWeaponSpriteEnableAllowed);

    // "Backpack", "Projectile" and "FireParams" are searched from the root, while the ladders
    // further down are searched from the "WeaponInfo" element.
    if (const TiXmlElement* backpack = FindDefinitionElement(root, "Backpack"))
    {
        if (const char* path = backpack->Attribute("SceneGraphPath"))
        {
            // A second read replaces the graph of the first.
            m_Backpack.RemoveAllChildren();
            // A graph that loads is left paused; after a failed load the emptied backpack is
            // stopped.
            if (m_Backpack.LoadXml(path))
                m_Backpack.Pause();
            else
                m_Backpack.Stop();
        }
    }

    if (const TiXmlElement* projectile = FindDefinitionElement(root, "Projectile"))
    {
        ReadText(projectile, "Path", &m_ProjectilePath);
        ReadDefinitionFloat(projectile, "LaunchForce", &m_LaunchForce);
        ReadDefinitionInt(projectile, "LaunchAmount", &m_LaunchAmount);
        ReadDefinitionFloat(projectile, "SpreadRange", &m_SpreadRange);
        ReadDefinitionInt(projectile, "ShotPerProjectile", &m_ShotPerProjectile);
        ReadDefinitionFloat(projectile, "ShotSpreadRangeInDegrees", &m_ShotSpreadRangeInDegrees);
        ReadDefinitionFloat(projectile, "ShotSpreadDistMin", &m_ShotSpreadDistMin);
        ReadDefinitionFloat(projectile, "ShotSpreadDistMax", &m_ShotSpreadDistMax);
        ReadDefinitionInt(projectile, "DamageAmt", &m_DamageAmt);
        ReadDefinitionFloat(projectile, "BlastRadius", &m_BlastRadius);
    }

    if (const TiXmlElement* fire = FindDefinitionElement(root, "FireParams"))
    {
        ReadDefinitionFloat(fire, "FireDelay", &m_FireDelay);
        ReadDefinitionFloat(fire, "ReloadTime", &m_ReloadTime);
        ReadDefinitionInt(fire, "CartridgeSize", &m_CartridgeSize);
        ReadDefinitionBool(fire, "CartridgeChangeAutomatic", &m_bCartridgeChangeAutomatic);
        ReadDefinitionFloat(fire, "CartridgeChangeTime", &m_CartridgeChangeTime);
        ReadDefinitionBool(fire, "IsScoped", &m_bIsScoped);
        ReadDefinitionBool(fire, "TwoHanded", &m_bTwoHanded);
        ReadDefinitionBool(fire, "SetupDirectionIsLeft", &m_bSetupDirectionIsLeft);
        ReadDefinitionBool(fire, "FireBehindDisabled", &m_bFireBehindDisabled);
        const char* arm = fire->Attribute("ArmType");
        if (arm && arm[0])
        {
            m_ArmType.FourCCFromString(arm);
            // Cleared by hand so that the id consists of the four-character code alone.
            m_ArmType.extra = 0;
        }
    }

    // These names are child elements, apart from the attributes of the same name that hold the
    // base values. The class given to each call must be the one the getters cast that ladder to.
    ReadLadder<CartridgeSizeUpgrade>(info, "CartridgeSize", &m_CartridgeSizeUpgrades);
    ReadLadder<CartridgeChangeTimeUpgrade>(info, "CartridgeChangeTime", &m_CartridgeChangeTimeUpgrades);
    ReadLadder<DamageAmtUpgrade>(info, "DamageAmt", &m_DamageAmtUpgrades);
    ReadLadder<FireDelayUpgrade>(info, "FireDelay", &m_FireDelayUpgrades);
    ReadLadder<BlastRadiusUpgrade>(info, "BlastRadius", &m_BlastRadiusUpgrades);
    return 1;
}

const char* WeaponInfo::GetCategoryName() const
{
    return NameOfValue(GetWeaponCategoryTable(), m_Category);
}

// A null or unknown name leaves the category unchanged, so a misspelt one in a definition passes
// silently.
void WeaponInfo::SetCategoryByName(const char* name)
{
    if (!name)
        return;
    const WeaponNameTable& table = GetWeaponCategoryTable();
    WeaponNameTable::const_iterator found = table.find(name);
    if (found != table.end())
        m_Category = found->second;
}

// The entry replaces the base value and is not added to it. With a base of 10 and a ladder of 12
// and 15, level 0 gives 12, level 1 gives 15, and levels -1 and 2 give 10. The other getters that
// take a level and return a number follow the same rule.
int32_t WeaponInfo::GetCartridgeSize(int level) const
{
    const CartridgeSizeUpgrade* upgrade = AtLevel<CartridgeSizeUpgrade>(m_CartridgeSizeUpgrades, level);
    return upgrade ? upgrade->m_CartridgeSize : m_CartridgeSize;
}

float WeaponInfo::GetCartridgeChangeTime(int level) const
{
    const CartridgeChangeTimeUpgrade* upgrade =
        AtLevel<CartridgeChangeTimeUpgrade>(m_CartridgeChangeTimeUpgrades, level);
    return upgrade ? upgrade->m_CartridgeChangeTime : m_CartridgeChangeTime;
}

float WeaponInfo::GetFireDelay(int level) const
{
    const FireDelayUpgrade* upgrade = AtLevel<FireDelayUpgrade>(m_FireDelayUpgrades, level);
    return upgrade ? upgrade->m_FireDelay : m_FireDelay;
}

int32_t WeaponInfo::GetDamageAmt(int level) const
{
    const DamageAmtUpgrade* upgrade = AtLevel<DamageAmtUpgrade>(m_DamageAmtUpgrades, level);
    return upgrade ? upgrade->m_DamageAmt : m_DamageAmt;
}

float WeaponInfo::GetBlastRadius(int level) const
{
    const BlastRadiusUpgrade* upgrade = AtLevel<BlastRadiusUpgrade>(m_BlastRadiusUpgrades, level);
    return upgrade ? upgrade->m_BlastRadius : m_BlastRadius;
}

// "Fully upgraded" means the last entry by position, not the largest value, so a definition must
// list its upgrades from first to last. An empty ladder gives the base value.
int32_t WeaponInfo::GetFullyUpgradedCartridgeSize() const
{
    const CartridgeSizeUpgrade* upgrade = LastLevel<CartridgeSizeUpgrade>(m_CartridgeSizeUpgrades);
    return upgrade ? upgrade->m_CartridgeSize : m_CartridgeSize;
}

float WeaponInfo::GetFullyUpgradedCartridgeChangeTime() const
{
    const CartridgeChangeTimeUpgrade* upgrade = LastLevel<CartridgeChangeTimeUpgrade>(m_CartridgeChangeTimeUpgrades);
    return upgrade ? upgrade->m_CartridgeChangeTime : m_CartridgeChangeTime;
}

float WeaponInfo::GetFullyUpgradedFireDelay() const
{
    const FireDelayUpgrade* upgrade = LastLevel<FireDelayUpgrade>(m_FireDelayUpgrades);
    return upgrade ? upgrade->m_FireDelay : m_FireDelay;
}

int32_t WeaponInfo::GetFullyUpgradedDamageAmt() const
{
    const DamageAmtUpgrade* upgrade = LastLevel<DamageAmtUpgrade>(m_DamageAmtUpgrades);
    return upgrade ? upgrade->m_DamageAmt : m_DamageAmt;
}

// Unlike the numbers, paths and display names have no base value to fall back on: a level outside
// the ladder gives null.
const char* WeaponInfo::GetCartridgeSizeUpgradeSceneGraphPath(int level) const
{
    return SceneGraphPathAt(m_CartridgeSizeUpgrades, level);
}

const char* WeaponInfo::GetCartridgeSizeUpgradeDisplayName(int level) const
{
    return DisplayNameAt(m_CartridgeSizeUpgrades, level);
}

const char* WeaponInfo::GetCartridgeChangeTimeUpgradeSceneGraphPath(int level) const
{
    return SceneGraphPathAt(m_CartridgeChangeTimeUpgrades, level);
}

const char* WeaponInfo::GetCartridgeChangeTimeUpgradeDisplayName(int level) const
{
    return DisplayNameAt(m_CartridgeChangeTimeUpgrades, level);
}

const char* WeaponInfo::GetFireDelayUpgradeSceneGraphPath(int level) const
{
    return SceneGraphPathAt(m_FireDelayUpgrades, level);
}

const char* WeaponInfo::GetFireDelayUpgradeDisplayName(int level) const
{
    return DisplayNameAt(m_FireDelayUpgrades, level);
}

const char* WeaponInfo::GetDamageAmtUpgradeSceneGraphPath(int level) const
{
    return SceneGraphPathAt(m_DamageAmtUpgrades, level);
}

const char* WeaponInfo::GetDamageAmtUpgradeDisplayName(int level) const
{
    return DisplayNameAt(m_DamageAmtUpgrades, level);
}

void WeaponInfo::CopyCartridgeSizeUpgrades(UpgradeList* out) const
{
    Append(m_CartridgeSizeUpgrades, out);
}

void WeaponInfo::CopyCartridgeChangeTimeUpgrades(UpgradeList* out) const
{
    Append(m_CartridgeChangeTimeUpgrades, out);
}

void WeaponInfo::CopyFireDelayUpgrades(UpgradeList* out) const
{
    Append(m_FireDelayUpgrades, out);
}

void WeaponInfo::CopyBlastRadiusUpgrades(UpgradeList* out) const
{
    Append(m_BlastRadiusUpgrades, out);
}

void WeaponInfo::CopyDamageAmtUpgrades(UpgradeList* out) const
{
    Append(m_DamageAmtUpgrades, out);
}

// Two stats go by another name than their ladder: ammo is the cartridge size, and reload speed is
// the cartridge change time. A stat without a ladder adds nothing to the list.
void WeaponInfo::GetUpgrades(int32_t stat, UpgradeList* out) const
{
    switch (stat)
    {
    case kWeaponUpgradeDamage:
        Append(m_DamageAmtUpgrades, out);
        break;
    case kWeaponUpgradeAmmo:
        Append(m_CartridgeSizeUpgrades, out);
        break;
    case kWeaponUpgradeFireRate:
        Append(m_FireDelayUpgrades, out);
        break;
    case kWeaponUpgradeReloadSpeed:
        Append(m_CartridgeChangeTimeUpgrades, out);
        break;
    case kWeaponUpgradeBlastRadius:
        Append(m_BlastRadiusUpgrades, out);
        break;
    default:
        break;
    }
}

// Treats emptying one cartridge and changing it as a cycle. With 10 rounds, a delay of 0.5, a
// change of 1 and 20 damage, the cycle is 10 * 0.5 + 1 = 6 seconds, which makes 10 cartridges a
// minute and 10 * 10 * 20 = 2000 damage. Each round counts the damage amount once; launch amount
// and shots per projectile play no part.
float WeaponInfo::GetDamagePerMinute(int damageLevel, int fireDelayLevel, int cartridgeSizeLevel,
                                     int changeTimeLevel) const
{
    float rounds = float(GetCartridgeSize(cartridgeSizeLevel));
    float delay = GetFireDelay(fireDelayLevel);
    float change = GetCartridgeChangeTime(changeTimeLevel);
    float damage = float(GetDamageAmt(damageLevel));
    float cycle = rounds * delay + change;
    // Happens when both the fire delay and the change time are 0; the result is then 0 instead of
    // a division by zero.
    if (cycle == 0.0f)
        return 0.0f;
    float cartridgesPerMinute = 60.0f / cycle;
    return cartridgesPerMinute * rounds * damage;
}

// The flag has to fall together with the children, or a later load request would take the empty
// prototype for a loaded one.
void WeaponInfo::ReleaseSceneGraph()
{
    m_Prototype.RemoveAllChildren();
    m_bSceneGraphLoaded = false;
}

// ---------------------------------------------------------------------------
// WeaponManager
// ---------------------------------------------------------------------------

const SystemListFormat WeaponManager::kListFormat = {"Weapons//Weapons.xml", "WeaponList", "WeaponDefinition",
                                                     "WeaponList", KEST_SYSTEM_TAG("KestGame/Systems/WeaponSystem")};

// Hook that BindWeapon runs between acquiring the resource and binding it, so the load request
// comes before the weapon takes on the definition.
void WeaponManager::BeforeBind(WeaponResource* resource)
{
    resource->GetInfo().LoadSceneGraph();
}

// Gives 0 without a weapon or when the definition cannot be acquired, else whatever Bind returned.
// Owner and refresh follow even if that was not 1.
int WeaponManager::BindWeapon(const char* tag, const char* name, GameObject* weapon, KestNode* owner)
{
    if (!weapon)
        return 0;
    KestStrongRef<KestResourceBase> resource;
    if (!AcquireResource(tag, name, 0, resource))
        return 0;
    BeforeBind(static_cast<WeaponResource*>(resource.Get()));
    int bound = resource->Bind(weapon, tag);
    // Only a successful bind for a carrier makes the manager keep a reference to the definition.
    if (owner && bound == 1)
    {
        bool kept = false;
        // Compares resources by address, so ten carriers with the same definition add a single
        // entry.
        for (size_t i = 0; i < m_CarrierDefinitions.size() && !kept; ++i)
            kept = m_CarrierDefinitions[i].Get() == resource.Get();
        if (!kept)
            m_CarrierDefinitions.push_back(resource);
    }
    // The bind leaves every object stopped: the carrier is given whatever the state.
    AssignOwner(weapon, owner);
    // Sent last, so the weapon already has its owner when the refresh reaches it.
    SendSystemRefresh(weapon);
    return bound;
}

// Both casts are unchecked: the weapon must be a WeaponHandle and the owner a GameObject. A null
// owner leaves the present one in place.
void WeaponManager::AssignOwner(GameObject* weapon, KestNode* owner)
{
    // Only the weapons of carriers get owners; the catalogue's prototypes have none.
    if (weapon && owner)
        static_cast<WeaponHandle*>(weapon)->SetOwner(static_cast<GameObject*>(owner));
}

// The caller must hold the lock of the prototype list, as both callers here do. If two prototypes
// share a code, the first in the list is returned.
GameObject* WeaponManager::FindPrototypeLocked(uint32_t identifier)
{
    RefList<ResourceContainer>& prototypes = GetPrototypes();
    for (RefList<ResourceContainer>::Iterator it = prototypes.Begin(); !it.AtEnd(); it.Next())
    {
        GameObject* weapon = static_cast<GameObject*>(it.Get());
        WeaponInfo* info = GetDefinitionOf(weapon);
        if (info && info->m_Identifier.id.code == identifier)
            return weapon;
    }
    return nullptr;
}

// The lock covers the search only. The returned record still belongs to its prototype, so it must
// not be kept beyond that prototype's definition.
WeaponInfo* WeaponManager::FindWeaponInfo(uint32_t identifier)
{
    KestScopedLock lock(GetPrototypes().GetLock());
    return GetDefinitionOf(FindPrototypeLocked(identifier));
}

// Search and name lookup share one lock, so the prototype cannot leave the list between them. Null
// when no prototype matches or the match has no resource.
const char* WeaponManager::FindWeaponPath(uint32_t identifier)
{
    KestScopedLock lock(GetPrototypes().GetLock());
    GameObject* weapon = FindPrototypeLocked(identifier);
    KestResourceBase* resource = weapon ? weapon->GetResource() : nullptr;
    return resource ? resource->GetName() : nullptr;
}

// An unknown identifier is ignored, and a graph that is already loaded is not loaded again.
void WeaponManager::LoadWeaponSceneGraph(uint32_t identifier)
{
    WeaponInfo* info = FindWeaponInfo(identifier);
    if (info && !info->IsSceneGraphLoaded())
        info->LoadSceneGraph();
}

// Loads are not counted: one release drops the graph however many times a load was requested.
void WeaponManager::ReleaseWeaponSceneGraph(uint32_t identifier)
{
    WeaponInfo* info = FindWeaponInfo(identifier);
    if (info && info->IsSceneGraphLoaded())
        info->ReleaseSceneGraph();
}
