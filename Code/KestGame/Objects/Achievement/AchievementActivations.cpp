/*
 * Decides whether the player meets the conditions placed on an achievement and words them for
 * display. The conditions cover a finished mission, an experience level, an owned item, a weapon
 * with upgrades, or a weapon category with stat limits. Settings arrive through VisitProperties or
 * the setters, while IsSatisfied consults the current game, inventory and shop on each call and
 * treats missing ones as unmet. Some descriptions are built once and kept, others are rebuilt on
 * request because they name the first stat that still falls short.
 * RegisterAchievementActivationTypes makes the classes known to the node registries.
 */
#include "KestGame/Objects/Achievement/AchievementActivations.h"

#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Manager/Shop/Shop.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "KestGame/Objects/WeaponPanels/WeaponPanels.h"
#include "KestGame/Systems/WeaponSystem.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// Gives null both when there is no game and when the game has no active inventory, so callers need
// a single null check.
PlayerInventory* ActiveInventory()
{
    cGameBase* game = GetGame();
    return game ? game->GetActiveInventory() : nullptr;
}

// The format must hold exactly one %d. Output beyond 63 characters would be cut off by snprintf;
// the longest format below plus an 11-character integer stays well within that.
void AppendFormatted(std::string* text, const char* format, int value)
{
    char buffer[64];
    snprintf(buffer, sizeof(buffer), format, value);
    text->append(buffer);
}

/// Milliseconds of a reload time, rounded up (never above INT32_MAX).
int ReloadMilliseconds(float seconds, bool roundUp)
{
    // With 1.2345 seconds, rounding up gives 1235 and truncating gives 1234.
    const float ms = roundUp ? std::ceil(seconds * 1000.0f) : std::trunc(seconds * 1000.0f);
    // Written as a negated comparison so that NaN also ends up here, along with zero and negative
    // times.
    if (!(ms > 0.0f))
        return 0;
    // Converting a float outside the int range is undefined, and FLT_MAX seconds becomes infinity
    // after the multiplication. The bound is 2^31 because a float can hold it exactly, unlike
    // INT32_MAX.
    return ms >= 2147483648.0f ? INT32_MAX : int(ms);
}

// Compares the whole name, case included. A null info, a null category name or a null category
// counts as no match, so a true result also proves that info is not null.
bool IsOfCategory(const WeaponInfo* info, const char* category)
{
    const char* name = info ? info->GetCategoryName() : nullptr;
    return name && category && std::strcmp(name, category) == 0;
}

// Shared by the upgrade-level and the stat-limit conditions so both word a shortfall alike. Each
// text starts with a space because it is appended straight after a weapon or category name.
const char* const kAmmoText = " with at least %d ammo";
const char* const kReloadText = " with reload %dms or less";
const char* const kDamageText = " with at least %d damage";
const char* const kFireRateText = " with at least %d RPM fire rate";
}  // namespace

// ---------------------------------------------------------------------------

void RequiredMissionAchievementActivation::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId guidId('g', 'u', 'i', 'd');
    AchievementActivation::VisitProperties(visitor);
    visitor->VisitUInt32(&guidId, "Guid", "Required mission", &m_Guid, 0xFFFFFFFFu, 0, 0xFFFFFFFFu, 1);
    if (visitor->IsReading())
        LoadAchievementIcon(&m_Icon, "UI/Achievement/Icons/RequiredMission.xml");
}

// Clearing the text makes the next GetDescription look up the new mission instead of returning the
// sentence for the old one.
bool RequiredMissionAchievementActivation::Set(uint32_t guid)
{
    m_Guid = guid;
    m_Description.clear();
    return true;
}

// Looks the mission up afresh on each call rather than keeping a pointer, so callers must expect
// null while the game, its mission manager or the mission itself is absent.
Achievement* RequiredMissionAchievementActivation::FindMission() const
{
    cGameBase* game = GetGame();
    MissionManager* manager = game ? game->GetMissionManager() : nullptr;
    return manager ? manager->FindAchievementByGuid(m_Guid) : nullptr;
}

// Builds the sentence on first use and keeps it. If the mission can't be found the text stays
// empty, so the next call tries again. The returned pointer belongs to m_Description and lasts
// only until that string changes.
const char* RequiredMissionAchievementActivation::GetDescription()
{
    if (m_Description.empty())
        if (Achievement* mission = FindMission())
        {
            AchievementGroup* group = mission->GetGroup();
            m_Description = std::string("Complete ") + (group ? group->GetGroupName() : "") + ", " +
                            mission->GetMissionCategory() + " to unlock";
        }
    return m_Description.c_str();
}

// A mission that can't be found counts as not complete.
bool RequiredMissionAchievementActivation::IsSatisfied()
{
    Achievement* mission = FindMission();
    return mission && mission->IsComplete();
}

// ---------------------------------------------------------------------------

void RequiredExperienceLevelAchievementActivation::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId elreId('e', 'l', 'r', 'e');
    AchievementActivation::VisitProperties(visitor);
    visitor->VisitInt32(&elreId, "ExperienceLevelRequired", "Experience level", &m_Level, 0, -0x7fffffff, 0x7fffffff,
                        1);
    // Only reading can change the level here, so the text is rebuilt then and left alone
    // otherwise.
    if (visitor->IsReading())
        UpdateDescription();
}

bool RequiredExperienceLevelAchievementActivation::Set(int32_t level)
{
    m_Level = level;
    UpdateDescription();
    return true;
}

// The sizeof gives the right limit only while m_Description is a character array; a pointer member
// would need its length passed separately.
void RequiredExperienceLevelAchievementActivation::UpdateDescription()
{
    snprintf(m_Description, sizeof(m_Description), "Level: %d", int(m_Level));
}

// The limit is inclusive: a required level of 10 is met at level 10. Without an active inventory
// the answer is false even for level 0.
bool RequiredExperienceLevelAchievementActivation::IsSatisfied()
{
    PlayerInventory* inventory = ActiveInventory();
    return inventory && inventory->GetXPLevel() >= m_Level;
}

// ---------------------------------------------------------------------------

void PlayerInventoryAchievementActivation::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId igroId('i', 'g', 'r', 'o'), inamId('i', 'n', 'a', 'm');
    AchievementActivation::VisitProperties(visitor);
    visitor->VisitString(&igroId, "ItemGroup", "Shop category", &m_ItemGroup);
    visitor->VisitString(&inamId, "ItemName", "Item", &m_ItemName);
    if (visitor->IsReading())
        UpdateDescription();
}

// Null names become empty strings. An empty item name leaves the description empty and makes
// IsSatisfied false.
bool PlayerInventoryAchievementActivation::Set(const char* itemGroup, const char* itemName)
{
    m_ItemGroup.Assign(itemGroup ? itemGroup : "");
    m_ItemName.Assign(itemName ? itemName : "");
    UpdateDescription();
    return true;
}

// Finds the item in the shop to use its display title, giving for example "Title required". The
// text stays empty if there is no game, no item name, or no such item in the named category. The
// closing word is fixed when this runs, so a later change of the required flag needs another call.
void PlayerInventoryAchievementActivation::UpdateDescription()
{
    m_Description.clear();
    cGameBase* game = GetGame();
    if (!game || m_ItemName.IsEmpty())
        return;
    // Items are matched by the id made from the name, so it is computed once before the search.
    const TypeId id = TypeName(m_ItemName.CStr()).id;
    Shop& shop = game->GetShop();
    // Empty category positions are skipped. Only the first category with the wanted name is
    // searched; if the item isn't in it, the return after the inner loop ends the search with no
    // text.
    for (int i = 0; i < 10; ++i)
    {
        ShopCategory* category = shop.GetCategory(i);
        if (!category || std::strcmp(category->GetNameText(), m_ItemGroup.CStr()) != 0)
            continue;
        for (ShopItem* item : category->GetItems())
            if (item && item->GetNameId() == id)
            {
                KestString title;
                item->GetDisplayTitle(&title);
                m_Description = std::string(title.CStr()) + (IsRequired() ? " required" : " recommended");
                return;
            }
        return;
    }
}

// Owning at least one is enough for ordinary items. A weapon must also sit in one of the two
// right-hand slots, so an owned but unequipped weapon doesn't count.
bool PlayerInventoryAchievementActivation::IsSatisfied()
{
    PlayerInventory* inventory = ActiveInventory();
    if (!inventory || m_ItemName.IsEmpty())
        return false;
    InventoryItem* item = inventory->FindItem(TypeName(m_ItemName.CStr()).id);
    if (!item || item->GetItemCount() <= 0)
        return false;
    if (InventoryItemWeapon* weapon = NodeCast<InventoryItemWeapon>(item))
        return weapon->GetEquippedSlot() == kWeaponSlotRightPrimary ||
               weapon->GetEquippedSlot() == kWeaponSlotRightSecondary;
    return true;
}

// ---------------------------------------------------------------------------

void PlayerInventoryWeaponAchievementActivation::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId csupId('c', 's', 'u', 'p'), ccupId('c', 'c', 'u', 'p'), daupId('d', 'a', 'u', 'p'),
        fdupId('f', 'd', 'u', 'p');
    PlayerInventoryAchievementActivation::VisitProperties(visitor);
    // A negative level means that the upgrade isn't required; IsSatisfied and GetDescription both
    // skip it. The same holds for the three levels below.
    visitor->VisitInt32(&csupId, "CartridgeSizeUpgrade", "Ammo upgrade level", &m_CartridgeSizeUpgrade, -1, -1, 3, 1);
    visitor->VisitInt32(&ccupId, "CartridgeChangeTimeUpgrade", "Reload upgrade level", &m_CartridgeChangeTimeUpgrade,
                        -1, -1, 3, 1);
    visitor->VisitInt32(&daupId, "DamageAmountUpgrade", "Damage upgrade level", &m_DamageAmountUpgrade, -1, -1, 3, 1);
    visitor->VisitInt32(&fdupId, "FireDelayUpgrade", "Fire rate upgrade level", &m_FireDelayUpgrade, -1, -1, 3, 1);
}

// All four parameters have the same type, so a swapped pair would compile unnoticed. No text needs
// refreshing because GetDescription compares the levels anew each time.
void PlayerInventoryWeaponAchievementActivation::SetUpgrades(int32_t cartridgeSize, int32_t changeTime,
                                                             int32_t damage, int32_t fireDelay)
{
    m_CartridgeSizeUpgrade = cartridgeSize;
    m_CartridgeChangeTimeUpgrade = changeTime;
    m_DamageAmountUpgrade = damage;
    m_FireDelayUpgrade = fireDelay;
}

InventoryItemWeapon* PlayerInventoryWeaponAchievementActivation::FindOwnedWeapon() const
{
    return m_ItemName.IsEmpty() ? nullptr : FindPlayerWeaponByName(TypeName(m_ItemName.CStr()).id);
}

// The base check comes first, so the weapon must be owned and equipped before its upgrades matter.
bool PlayerInventoryWeaponAchievementActivation::IsSatisfied()
{
    if (!PlayerInventoryAchievementActivation::IsSatisfied())
        return false;
    const int32_t required[4] = {m_CartridgeSizeUpgrade, m_CartridgeChangeTimeUpgrade, m_DamageAmountUpgrade,
                                 m_FireDelayUpgrade};
    // Runs parallel to the required array above: entry i names the stat whose level is compared
    // with required[i]. Reordering one means reordering the other.
    const int stats[4] = {kWeaponUpgradeAmmo, kWeaponUpgradeReloadSpeed, kWeaponUpgradeDamage,
                          kWeaponUpgradeFireRate};
    InventoryItemWeapon* weapon = FindOwnedWeapon();
    // With a required damage level of 2, an effective level of 1 fails and 2 passes, while -1
    // skips the stat. A missing weapon fails only if some level is required.
    for (int i = 0; i < 4; ++i)
        if (required[i] >= 0 && (!weapon || weapon->GetEffectiveLevel(stats[i]) < required[i]))
            return false;
    return true;
}

// Falls back to the shop-based text while the weapon is unknown or not owned. Otherwise it names
// the weapon and the first upgrade still lacking, in the order ammo, reload, damage, fire rate.
// The pointer stays valid only until the next call rewrites the string.
const char* PlayerInventoryWeaponAchievementActivation::GetDescription()
{
    if (m_ItemName.IsEmpty())
        return m_Description.c_str();
    WeaponInfo* info = FindWeaponInfoByName(TypeName(m_ItemName.CStr()).id);
    InventoryItemWeapon* weapon = info ? FindOwnedWeapon() : nullptr;
    if (!weapon)
        return m_Description.c_str();
    // Kept apart from m_Description so the fallback text from the base class isn't overwritten.
    std::string& text = m_WeaponDescription;
    text = info->m_Name;
    // Shows the stat value reached at the required level, not the level number. If level 2 gives
    // 30 rounds, the text reads "with at least 30 ammo".
    if (m_CartridgeSizeUpgrade >= 0 && weapon->GetEffectiveLevel(kWeaponUpgradeAmmo) < m_CartridgeSizeUpgrade)
        AppendFormatted(&text, kAmmoText, int(info->GetCartridgeSize(m_CartridgeSizeUpgrade)));
    else if (m_CartridgeChangeTimeUpgrade >= 0 &&
             weapon->GetEffectiveLevel(kWeaponUpgradeReloadSpeed) < m_CartridgeChangeTimeUpgrade)
        AppendFormatted(&text, kReloadText,
                        ReloadMilliseconds(info->GetCartridgeChangeTime(m_CartridgeChangeTimeUpgrade), true));
    else if (m_DamageAmountUpgrade >= 0 && weapon->GetEffectiveLevel(kWeaponUpgradeDamage) < m_DamageAmountUpgrade)
        AppendFormatted(&text, kDamageText, int(info->GetDamageAmt(m_DamageAmountUpgrade)));
    else if (m_FireDelayUpgrade >= 0 && weapon->GetEffectiveLevel(kWeaponUpgradeFireRate) < m_FireDelayUpgrade)
        AppendFormatted(&text, kFireRateText, int(WeaponRoundsPerMinute(info->GetFireDelay(m_FireDelayUpgrade))));
    text += IsRequired() ? " required" : " recommended";
    return text.c_str();
}

// ---------------------------------------------------------------------------

WeaponAchievementActivation::WeaponAchievementActivation()
    : m_CartridgeSize(0), m_CartridgeChangeTime(FLT_MAX), m_DamageAmount(0), m_FireDelay(FLT_MAX),
      m_bPrimaryOnly(false)
{
}

void WeaponAchievementActivation::VisitProperties(PropertyVisitor* visitor)
{
    // "PrimaryOnly" shares the category's id; the files name properties by their names.
    static const TypeId wcatId('w', 'c', 'a', 't'), wrnaId('w', 'r', 'n', 'a'), csizId('c', 's', 'i', 'z'),
        cctiId('c', 'c', 't', 'i'), damoId('d', 'a', 'm', 'o'), fdelId('f', 'd', 'e', 'l');
    AchievementActivation::VisitProperties(visitor);
    visitor->VisitString(&wcatId, "WeaponCategory", "Weapon category", &m_WeaponCategory);
    visitor->VisitString(&wrnaId, "WeaponRentalName", "Weapon to rent", &m_WeaponRentalName);
    visitor->VisitInt32(&csizId, "CartridgeSize", "Least ammo", &m_CartridgeSize, 0, 0, 0x7fffffff, 1);
    visitor->VisitFloat(&cctiId, "CartridgeChangeTime", "Longest reload (s)", &m_CartridgeChangeTime, FLT_MAX, 0.0f,
                        60.0f, 0.1f);
    visitor->VisitInt32(&damoId, "DamageAmount", "Least damage", &m_DamageAmount, 0, 0, 0x7fffffff, 1);
    visitor->VisitFloat(&fdelId, "FireDelay", "Longest fire delay (s)", &m_FireDelay, FLT_MAX, 0.0f, 60.0f, 0.1f);
    visitor->VisitBool(&wcatId, "PrimaryOnly", "Primary slot only", &m_bPrimaryOnly, false, false);
}

// The stat limits keep their earlier values; SetThresholds changes those. No text is rebuilt here
// because GetDescription starts over on each call.
bool WeaponAchievementActivation::Set(bool required, const char* category, const char* rentalName)
{
    SetRequired(required);
    m_WeaponCategory.Assign(category ? category : "");
    m_WeaponRentalName.Assign(rentalName ? rentalName : "");
    return true;
}

// Ammo and damage are lower limits, while reload time and fire delay are upper limits in seconds.
// Pass FLT_MAX to leave either time without a limit.
void WeaponAchievementActivation::SetThresholds(int32_t cartridgeSize, float changeTime, int32_t damage,
                                                float fireDelay)
{
    m_CartridgeSize = cartridgeSize;
    m_CartridgeChangeTime = changeTime;
    m_DamageAmount = damage;
    m_FireDelay = fireDelay;
}

// FLT_MAX marks an absent limit, here and for the fire delay. Anything smaller is a real limit,
// including 0.
bool WeaponAchievementActivation::HasChangeTimeRequirement() const { return m_CartridgeChangeTime < FLT_MAX; }

bool WeaponAchievementActivation::HasFireDelayRequirement() const { return m_FireDelay < FLT_MAX; }

// Fills out with up to two weapons and returns how many; each entry has both pointers set. Setting
// refused differs from returning 0 alone: it makes Test fail without adding any text.
int WeaponAchievementActivation::GatherCandidates(Candidate out[2], bool* refused) const
{
    *refused = false;
    cGameBase* game = GetGame();
    if (game && game->GetFirstChoiceWeaponSwitch())
    {
        // While the first-choice switch is on, this one weapon replaces the equipped ones, which
        // aren't looked at.
        InventoryItemWeapon* item = game->GetShop().FindFirstChoiceWeapon(m_WeaponCategory.CStr());
        WeaponInfo* info = item ? item->GetWeaponInfo() : nullptr;
        if (!info)
        {
            *refused = true;
            return 0;
        }
        out[0] = Candidate{info, item};
        return 1;
    }
    // Both right-hand slots take part when their weapon is of the category.
    int count = 0;
    for (int slot = 0; slot < 2; ++slot)
    {
        InventoryItemWeapon* item = FindPlayerWeaponForSlot(slot);
        WeaponInfo* info = GetPlayerWeaponHandleForSlot(slot);
        if (item && info)
            out[count++] = Candidate{info, item};
    }
    return count;
}

// The numbers 0 to 3 stand for ammo, reload, damage and fire rate, and must match the set arrays
// and the stat switch in Test. Other values append nothing.
void WeaponAchievementActivation::AppendRequirement(std::string* text, int which) const
{
    switch (which)
    {
    case 0:
        AppendFormatted(text, kAmmoText, int(m_CartridgeSize));
        break;
    case 1:
        AppendFormatted(text, kReloadText, ReloadMilliseconds(m_CartridgeChangeTime, false));
        break;
    case 2:
        AppendFormatted(text, kDamageText, int(m_DamageAmount));
        break;
    case 3:
        AppendFormatted(text, kFireRateText, int(WeaponRoundsPerMinute(m_FireDelay)));
        break;
    }
}

// Returns true with the text untouched, or false after appending at most one requirement.
// GetDescription relies on this to tell whether a shortfall was named.
bool WeaponAchievementActivation::Test(std::string* text) const
{
    Candidate all[2];
    bool refused = false;
    const int count = GatherCandidates(all, &refused);
    if (refused)
        return false;
    Candidate parts[2];
    int taking = 0;
    // Weapons of other categories are dropped here, so a good stat on an unrelated weapon can't
    // satisfy a limit.
    for (int i = 0; i < count; ++i)
        if (IsOfCategory(all[i].info, m_WeaponCategory.CStr()))
            parts[taking++] = all[i];
    // With no weapon of the category to measure, only the ammo limit is named, and only if one is
    // set.
    if (taking == 0)
    {
        if (HasCartridgeSizeRequirement())
            AppendRequirement(text, 0);
        return false;
    }
    const bool set[4] = {HasCartridgeSizeRequirement(), HasChangeTimeRequirement(), HasDamageRequirement(),
                         HasFireDelayRequirement()};
    // Each stat may be met by a different weapon. With limits of 30 ammo and 50 damage, one weapon
    // with 40 ammo and 20 damage and another with 10 ammo and 60 damage pass together.
    for (int stat = 0; stat < 4; ++stat)
    {
        bool met = false;
        for (int i = 0; i < taking && !met; ++i)
        {
            const WeaponInfo* info = parts[i].info;
            const InventoryItemWeapon* item = parts[i].item;
            switch (stat)
            {
            case 0:
                met = info->GetCartridgeSize(item->GetEffectiveLevel(kWeaponUpgradeAmmo)) >= m_CartridgeSize;
                break;
            case 1:
                met = info->GetCartridgeChangeTime(item->GetEffectiveLevel(kWeaponUpgradeReloadSpeed)) <=
                      m_CartridgeChangeTime;
                break;
            case 2:
                met = info->GetDamageAmt(item->GetEffectiveLevel(kWeaponUpgradeDamage)) >= m_DamageAmount;
                break;
            case 3:
                met = info->GetFireDelay(item->GetEffectiveLevel(kWeaponUpgradeFireRate)) <= m_FireDelay;
                break;
            }
        }
        // The first unmet stat ends the test, so the text never lists more than one shortfall. A
        // stat without a limit of its own is never named.
        if (!met)
        {
            if (set[stat])
                AppendRequirement(text, stat);
            return false;
        }
    }
    return true;
}

bool WeaponAchievementActivation::IsSatisfied()
{
    // Test only appends, so without this the unused text would grow with each check.
    m_Scratch.clear();
    return Test(&m_Scratch);
}

// Rebuilt on each call, since the equipped weapons and their levels may have changed. A shotgun
// condition short of 8 rounds gives "Shotgun with at least 8 ammo required".
const char* WeaponAchievementActivation::GetDescription()
{
    m_Description = m_WeaponCategory.CStr();
    const size_t start = m_Description.size();
    Test(&m_Description);
    // Equal length means Test named nothing, either because all is met or because it failed
    // silently. The first limit that is set is then shown, so the text still says what is asked
    // for.
    if (m_Description.size() == start)
    {
        const bool set[4] = {HasCartridgeSizeRequirement(), HasChangeTimeRequirement(), HasDamageRequirement(),
                             HasFireDelayRequirement()};
        for (int which = 0; which < 4; ++which)
            if (set[which])
            {
                AppendRequirement(&m_Description, which);
                break;
            }
    }
    m_Description += IsRequired() ? " required" : " recommended";
    return m_Description.c_str();
}

// Looks at the two slots alone, ignoring the stat limits and the first-choice switch.
bool WeaponAchievementActivation::IsWeaponOfCategoryEquipped() const
{
    for (int slot = 0; slot < 2; ++slot)
        if (FindPlayerWeaponForSlot(slot) && IsOfCategory(GetPlayerWeaponHandleForSlot(slot), m_WeaponCategory.CStr()))
            return true;
    return false;
}

// Searches the whole weapons category of the inventory, equipped or not, and ignores the stat
// limits.
bool WeaponAchievementActivation::OwnsWeaponOfCategory() const
{
    PlayerInventory* inventory = ActiveInventory();
    InventoryCategory* weapons = inventory ? inventory->GetCategory(PlayerInventory::kCategoryWeapons) : nullptr;
    if (!weapons)
        return false;
    for (InventoryItem* item : weapons->GetItemList())
    {
        InventoryItemWeapon* weapon = NodeCast<InventoryItemWeapon>(item);
        if (weapon && IsOfCategory(weapon->GetWeaponInfo(), m_WeaponCategory.CStr()))
            return true;
    }
    return false;
}

// Tells whether upgrading the weapon in this slot could ever be enough. Unlike Test, one weapon
// has to meet all four limits by itself.
bool WeaponAchievementActivation::MeetsFullyUpgraded(int slot) const
{
    WeaponInfo* info = FindPlayerWeaponForSlot(slot) ? GetPlayerWeaponHandleForSlot(slot) : nullptr;
    // Also covers an empty slot, since a null info never matches; the calls below depend on that.
    if (!IsOfCategory(info, m_WeaponCategory.CStr()))
        return false;
    return info->GetFullyUpgradedCartridgeSize() >= m_CartridgeSize &&
           info->GetFullyUpgradedCartridgeChangeTime() <= m_CartridgeChangeTime &&
           info->GetFullyUpgradedDamageAmt() >= m_DamageAmount && info->GetFullyUpgradedFireDelay() <= m_FireDelay;
}

// Checks damage first, then ammo, reload and fire rate, which isn't the order Test uses. A weapon
// short of both damage and ammo therefore reports damage. kWeaponUpgradeNone means either that
// nothing is lacking or that the slot holds no weapon of the category, so callers must tell these
// apart themselves.
int WeaponAchievementActivation::FirstUnmetStat(int slot) const
{
    InventoryItemWeapon* item = FindPlayerWeaponForSlot(slot);
    WeaponInfo* info = item ? GetPlayerWeaponHandleForSlot(slot) : nullptr;
    if (!IsOfCategory(info, m_WeaponCategory.CStr()))
        return kWeaponUpgradeNone;
    if (info->GetDamageAmt(item->GetEffectiveLevel(kWeaponUpgradeDamage)) < m_DamageAmount)
        return kWeaponUpgradeDamage;
    if (info->GetCartridgeSize(item->GetEffectiveLevel(kWeaponUpgradeAmmo)) < m_CartridgeSize)
        return kWeaponUpgradeAmmo;
    if (info->GetCartridgeChangeTime(item->GetEffectiveLevel(kWeaponUpgradeReloadSpeed)) > m_CartridgeChangeTime)
        return kWeaponUpgradeReloadSpeed;
    if (info->GetFireDelay(item->GetEffectiveLevel(kWeaponUpgradeFireRate)) > m_FireDelay)
        return kWeaponUpgradeFireRate;
    return kWeaponUpgradeNone;
}

// The names must match the category setting exactly, case included. Any other category yields a
// default-constructed TypeId.
TypeId WeaponAchievementActivation::GetCategoryTypeId() const
{
    static const struct
    {
        const char* name;
        TypeId id;
    } kIds[] = {{"Machine Gun", TypeId('m', 'g', 'u', 'n')}, {"Projectile", TypeId('p', 'r', 'o', 'j')},
                {"Sniper Rifle", TypeId('s', 'n', 'i', 'p')}, {"Shotgun", TypeId('s', 'h', 'o', 't')},
                {"Explosive", TypeId('e', 'x', 'p', 'l')}};
    for (const auto& entry : kIds)
        if (std::strcmp(entry.name, m_WeaponCategory.CStr()) == 0)
            return entry.id;
    return TypeId();
}

// ---------------------------------------------------------------------------

namespace
{
// Enters the type in two registries, one for activations and one for general nodes. Both results
// are stored before they are combined, so a failure in the first doesn't skip the second.
template <class T>
bool RegisterActivation()
{
    const bool own = RegisterNodeType<T, AchievementActivation>();
    const bool general = RegisterNodeType<T, KestNode>();
    return own && general;
}
}  // namespace

// Can be called repeatedly: finding the first type already registered stands for the whole set,
// and the call returns true without registering again.
bool RegisterAchievementActivationTypes()
{
    if (NodeTypeRegistry<AchievementActivation>::Instance().Find(*RequiredMissionAchievementActivation::StaticType()))
        return true;
    bool all = RegisterActivation<RequiredMissionAchievementActivation>();
    // The call stands to the left of && so it runs even when an earlier registration failed; the
    // other way round, short-circuiting would skip the remaining types.
    all = RegisterActivation<RequiredExperienceLevelAchievementActivation>() && all;
    all = RegisterActivation<PlayerInventoryAchievementActivation>() && all;
    all = RegisterActivation<PlayerInventoryWeaponAchievementActivation>() && all;
    all = RegisterActivation<WeaponAchievementActivation>() && all;
    return all;
}
