/*
 * Adds weapons to the inventory: an equipped slot, a first-choice flag per weapon category and
 * five upgrade tracks that are bought level by level. Weapon definitions come from a replaceable
 * catalogue, by default one that asks the game's weapon manager. Buying raises a track's index at
 * once, but while the level is importing the effective level stays one lower; Step or
 * FinishUpgradeNow clears the flag and reports the level to the missions. Prices, displayed gains
 * and damage all start from the effective level. Equipping goes through the active inventory and
 * loads or releases the weapon's scene graph.
 */
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"

#include "KestEngine/Base/Misc/KestLog.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/Shop/Shop.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "KestGame/Systems/WeaponSystem.h"

#include <climits>
#include <cmath>

namespace
{
const TypeId kTimeMessage('t', 'i', 'm', 'e');
// The order matters: the constructor pairs index i with stat i, and these names are also the child
// names under which the tracks are saved.
const char* const kTrackNames[InventoryItemWeapon::kTrackCount] = {"damt", "csiz", "fdel", "ccti", "brad"};

InventoryWeaponCatalogue s_DefaultCatalogue;
// Null means that the default catalogue is in use.
InventoryWeaponCatalogue* s_Catalogue = nullptr;

PlayerInventory* ActiveInventory()
{
    cGameBase* game = GetGame();
    return game ? game->GetActiveInventory() : nullptr;
}

void SaveActiveInventory()
{
    cGameBase* game = GetGame();
    if (game && game->GetActiveInventory())
        game->SaveGame();
}

/// The game object's upgrade analytics (two events per upgrade bought or imported).
void RecordUpgradeEvent(ShopItem* item, const char* stat, int level, const char* location, bool importing,
                        bool finishedImport)
{
    cGameBase* game = GetGame();
    if (game)
        game->LogShopItemUpgradeEvent(item, stat, level, location, importing, finishedImport);
}

/// The game's missions hear of every upgrade level reached.
void ReportWeaponUpgradeToMissions(const char* weapon, bool fullyUpgraded)
{
    cGameBase* game = GetGame();
    MissionManager* missions = game ? game->GetMissionManager() : nullptr;
    if (missions)
        missions->OnWeaponUpgrade(weapon, fullyUpgraded);
}

/// The game binds the equipped weapon's definition to the item's weapon object (no carrier yet).
void CreateEquippedWeaponObject(InventoryItemWeapon* weapon, const char* path)
{
    cGameBase* game = GetGame();
    if (game)
        game->CreateWeapon(KEST_SYSTEM_TAG("KestGame/Manager/PlayerInventory"), path, &weapon->GetWeaponObject(),
                           nullptr);
}

/// The weapon manager of the game's systems, which read "Weapons//Weapons.xml" (the registry's
/// 'weap' manager is another instance that no list fills), or null without a game.
WeaponManager* GameWeaponManager()
{
    cGameBase* game = GetGame();
    return game ? &game->GetSystems().m_WeaponManager : nullptr;
}

/// Shots per minute for a fire delay; 0 for a delay that is not positive.
float ShotsPerMinute(float delay) { return delay > 0.0f ? std::ceil(60.0f / delay) : 0.0f; }
}  // namespace

// ---------------------------------------------------------------------------
// InventoryWeaponCatalogue
// ---------------------------------------------------------------------------

WeaponInfo* InventoryWeaponCatalogue::FindWeaponInfo(uint32_t identifier)
{
    WeaponManager* manager = GameWeaponManager();
    return manager ? manager->FindWeaponInfo(identifier) : nullptr;
}

const char* InventoryWeaponCatalogue::FindWeaponPath(uint32_t identifier)
{
    WeaponManager* manager = GameWeaponManager();
    return manager ? manager->FindWeaponPath(identifier) : nullptr;
}

void InventoryWeaponCatalogue::LoadWeaponSceneGraph(uint32_t identifier)
{
    if (WeaponManager* manager = GameWeaponManager())
        manager->LoadWeaponSceneGraph(identifier);
}

void InventoryWeaponCatalogue::ReleaseWeaponSceneGraph(uint32_t identifier)
{
    if (WeaponManager* manager = GameWeaponManager())
        manager->ReleaseWeaponSceneGraph(identifier);
}

// Appends the definitions to the list, holding the prototypes' lock for the whole walk; prototypes
// without a definition are passed over.
void InventoryWeaponCatalogue::GetWeapons(std::vector<WeaponInfo*>* out)
{
    WeaponManager* manager = GameWeaponManager();
    if (!manager)
        return;
    RefList<ResourceContainer>& prototypes = manager->GetPrototypes();
    KestScopedLock lock(prototypes.GetLock());
    for (RefList<ResourceContainer>::Iterator it = prototypes.Begin(); !it.AtEnd(); it.Next())
        if (WeaponInfo* info = WeaponManager::GetDefinitionOf(static_cast<GameObject*>(it.Get())))
            out->push_back(info);
}

InventoryWeaponCatalogue* GetInventoryWeaponCatalogue() { return s_Catalogue ? s_Catalogue : &s_DefaultCatalogue; }

// Installs a catalogue, which the caller must keep alive, and answers the one in use until now.
// Null goes back to the default; the answer itself is never null, so it can be passed in again to
// restore the earlier state.
InventoryWeaponCatalogue* SetInventoryWeaponCatalogue(InventoryWeaponCatalogue* catalogue)
{
    InventoryWeaponCatalogue* previous = GetInventoryWeaponCatalogue();
    s_Catalogue = catalogue;
    return previous;
}

// ---------------------------------------------------------------------------
// Slot names
// ---------------------------------------------------------------------------

namespace
{
std::map<std::string, int32_t>& SlotTable()
{
    // Made on first use, so it is ready even when another static object asks for it during
    // start-up.
    static std::map<std::string, int32_t> s_Table;
    return s_Table;
}
}  // namespace

void BuildWeaponSlotTable()
{
    std::map<std::string, int32_t>& table = SlotTable();
    // A filled table is left untouched, which makes repeated calls harmless and keeps pointers to
    // its names valid.
    if (!table.empty())
        return;
    table["None"] = kWeaponSlotNone;
    table["RightPrimary"] = kWeaponSlotRightPrimary;
    table["RightSecondary"] = kWeaponSlotRightSecondary;
    table["LeftPrimary"] = kWeaponSlotLeftPrimary;
    table["LeftSecondary"] = kWeaponSlotLeftSecondary;
}

const std::map<std::string, int32_t>& GetWeaponSlotTable()
{
    BuildWeaponSlotTable();
    return SlotTable();
}

// ---------------------------------------------------------------------------
// InventoryItemUpgrade
// ---------------------------------------------------------------------------

InventoryItemUpgrade::InventoryItemUpgrade()
    : m_TrackName(""), m_UpgradeIndex(-1), m_PurchaseTimeHigh(0), m_PurchaseTimeLow(0), m_ImportTime(0.0f),
      m_bImporting(false), m_Owner(nullptr), m_Stat(kWeaponUpgradeNone)
{
}

InventoryItemUpgrade::~InventoryItemUpgrade() {}

void InventoryItemUpgrade::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId pthi('p', 't', 'h', 'i'), ptlo('p', 't', 'l', 'o'), uind('u', 'i', 'n', 'd'),
        impo('i', 'm', 'p', 'o');
    visitor->VisitUInt32(&pthi, "PurchaseTimeHigh", "PurchaseTimeHigh", &m_PurchaseTimeHigh, 0, 0, UINT32_MAX, 1);
    visitor->VisitUInt32(&ptlo, "PurchaseTimeLow", "PurchaseTimeLow", &m_PurchaseTimeLow, 0, 0, UINT32_MAX, 1);
    visitor->VisitInt32(&uind, "UpgradeIndex", "UpgradeIndex", &m_UpgradeIndex, 0, -2147483647, INT32_MAX, 1);
    visitor->VisitFloat(&impo, "ImportTime", "ImportTime", &m_ImportTime, 0.0f, -3.4028235e38f, 3.4028235e38f, 1.0f);
    visitor->VisitBool(&impo, "Importing", "Importing", &m_bImporting, false, false);
}

// A level still importing does not count yet: index 2 answers 1 while importing and 2 afterwards.
// The very first level, index 0, answers -1 while importing, the same as no upgrade at all.
int32_t InventoryItemUpgrade::GetEffectiveLevel() const
{
    if (!m_bImporting)
        return m_UpgradeIndex;
    return m_UpgradeIndex - 1 > -1 ? m_UpgradeIndex - 1 : -1;
}

// Moves to the next level and stamps the purchase time. With a positive import time the level
// stays pending and the missions hear of it later; with zero it counts and is reported at once.
void InventoryItemUpgrade::StartLevel(float importTime)
{
    if (m_UpgradeIndex < INT32_MAX)
        ++m_UpgradeIndex;
    m_PurchaseTimeLow = uint32_t(GetInventoryNow());
    if (importTime > 0.0f)
    {
        m_bImporting = true;
        m_ImportTime = importTime;
    }
    else if (importTime == 0.0f)
    {
        ReportUpgrade();
    }
}

// Tells the missions about the level reached. The importing flag must be cleared before the call,
// because IsFullyUpgraded works from effective levels and would otherwise miss the new one.
// Without an owner or a weapon definition nothing is reported.
void InventoryItemUpgrade::ReportUpgrade()
{
    WeaponInfo* info = m_Owner ? m_Owner->GetWeaponInfo() : nullptr;
    if (!info)
        return;
    ReportWeaponUpgradeToMissions(info->GetIdentifierText(), m_Owner->IsFullyUpgraded());
}

float InventoryItemUpgrade::GetImportTimeRemaining() const
{
    double remaining = double(m_ImportTime) - (double(GetInventoryNow()) - double(m_PurchaseTimeLow));
    // Keeps a clock that lies behind the purchase time from showing more than the full import
    // time.
    if (remaining > m_ImportTime)
        remaining = m_ImportTime;
    return remaining > 0.0 ? float(remaining) : 0.0f;
}

const char* InventoryItemUpgrade::GetStatName() const { return GetWeaponUpgradeStatName(m_Stat); }

int InventoryItemUpgrade::HandleMessage(const TypeId* sender, const TypeId* message)
{
    (void)sender;
    if (!message || *message != kTimeMessage)
        return 0;
    // The same lock the items use; when another thread holds it, the track waits for a later
    // message and catches up by the clock.
    std::unique_lock<std::recursive_mutex> lock(GetInventoryStepLock(), std::try_to_lock);
    if (lock.owns_lock())
        Step();
    return 0;
}

void InventoryItemUpgrade::Step()
{
    if (m_bImporting && double(GetInventoryNow()) - double(m_PurchaseTimeLow) >= m_ImportTime)
    {
        // Cleared ahead of the report, which needs the new level to count, and ahead of the save,
        // which should hold the finished state.
        m_bImporting = false;
        ReportUpgrade();
        SaveActiveInventory();
        if (cGameBase* game = GetGame())
            game->QueueImportComplete(nullptr, this);
    }
}

// ---------------------------------------------------------------------------
// InventoryItemWeapon
// ---------------------------------------------------------------------------

const TypeName& InventoryItemWeapon::StaticTypeName()
{
    static const TypeName s_Name("InventoryItemWeapon");
    return s_Name;
}

InventoryItemWeapon::InventoryItemWeapon() : m_EquippedSlot(kWeaponSlotNone), m_bFirstChoice(false)
{
    for (int i = 0; i < kTrackCount; ++i)
    {
        // The track points back at this weapon, so the weapon must stay at the same address for as
        // long as its tracks are used.
        m_Tracks[i].m_Owner = this;
        m_Tracks[i].m_Stat = i;
        m_Tracks[i].m_TrackName = kTrackNames[i];
    }
}

InventoryItemWeapon::~InventoryItemWeapon() {}

// Steps the item itself and then its tracks, so one call covers the weapon's own import and every
// upgrade being delivered.
void InventoryItemWeapon::Step()
{
    InventoryItem::Step();
    for (int i = 0; i < kTrackCount; ++i)
        m_Tracks[i].Step();
}

void InventoryItemWeapon::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId equi('e', 'q', 'u', 'i'), fcfc('f', 'c', 'f', 'c');
    // Comes first because equipping further down looks the weapon up by the name read here.
    InventoryItem::VisitProperties(visitor);
    if (visitor->IsReading())
    {
        KestString slot;
        visitor->VisitString(&equi, "Equipped", "Equipped", &slot);
        // Equipping reaches into the active inventory and loads a scene graph, so a detached read
        // skips it and leaves the slot as it was.
        if (!DetachedInventoryRead::IsActive())
            SetEquippedSlotByName(slot.CStr());
    }
    else if (const char* name = GetEquippedSlotName())
    {
        // A slot number without a name in the table does not get here, and nothing is written for
        // it.
        KestString slot(name);
        visitor->VisitString(&equi, "Equipped", "Equipped", &slot);
    }
    // Visited after the slot, since equipping to RightPrimary sets the flag as well; a value read
    // here replaces that one.
    visitor->VisitBool(&fcfc, "FirstChoiceForCategoryType", "FirstChoiceForCategoryType", &m_bFirstChoice, false,
                       false);
    for (int i = 0; i < kTrackCount; ++i)
        visitor->VisitChildNode(kTrackNames[i], &m_Tracks[i]);
}

void InventoryItemWeapon::Init(const char* name, const TypeName& category, int32_t count, bool rented)
{
    InventoryItem::Init(name, category, count, rented);
    // A weapon with an import time becomes first choice only when it arrives, through
    // OnImportFinished.
    if (!IsImporting())
        MakeFirstChoice(false);
}

void InventoryItemWeapon::OnImportFinished() { MakeFirstChoice(false); }

WeaponInfo* InventoryItemWeapon::GetWeaponInfo() const
{
    return GetInventoryWeaponCatalogue()->FindWeaponInfo(GetNameId().code);
}

// Moves the weapon to a slot, or out of all slots with kWeaponSlotNone, which also releases its
// scene graph. Equipping to RightPrimary additionally makes it the first choice of its weapon
// category.
void InventoryItemWeapon::SetEquippedSlot(int32_t slot)
{
    PlayerInventory* active = ActiveInventory();
    // The slot being left is given up through the inventory before m_EquippedSlot is overwritten,
    // because the call needs the old number.
    if (active && m_EquippedSlot != kWeaponSlotNone)
        active->UnequipSlot(m_EquippedSlot);
    m_EquippedSlot = slot;

    InventoryWeaponCatalogue* catalogue = GetInventoryWeaponCatalogue();
    if (slot != kWeaponSlotNone)
    {
        catalogue->LoadWeaponSceneGraph(GetNameId().code);
        // Without a definition path the slot is still set and the scene graph requested, but no
        // weapon object is made.
        if (const char* path = catalogue->FindWeaponPath(GetNameId().code))
            CreateEquippedWeaponObject(this, path);
    }
    else
    {
        catalogue->ReleaseWeaponSceneGraph(GetNameId().code);
    }

    if (slot == kWeaponSlotRightPrimary)
    {
        WeaponInfo* info = GetWeaponInfo();
        if (active && info)
        {
            // Clears the flag on every listed weapon of the same category, this one included, so
            // that only the assignment after the loop leaves it set.
            for (InventoryItem* item : active->GetCategory(PlayerInventory::kCategoryWeapons)->GetItemList())
            {
                InventoryItemWeapon* other = NodeCast<InventoryItemWeapon>(item);
                WeaponInfo* otherInfo = other ? other->GetWeaponInfo() : nullptr;
                if (otherInfo && otherInfo->m_Category == info->m_Category)
                    other->m_bFirstChoice = false;
            }
        }
        m_bFirstChoice = true;
    }
}

// The name must match the table exactly, including case. Null or an unknown name answers false and
// leaves the current slot alone.
bool InventoryItemWeapon::SetEquippedSlotByName(const char* text)
{
    if (!text)
        return false;
    const std::map<std::string, int32_t>& table = GetWeaponSlotTable();
    std::map<std::string, int32_t>::const_iterator found = table.find(text);
    if (found == table.end())
        return false;
    SetEquippedSlot(found->second);
    return true;
}

// Searches the table backwards from number to name. The pointer belongs to the static table and
// stays valid after the call; null means the slot has no name.
const char* InventoryItemWeapon::GetEquippedSlotName() const
{
    for (const auto& entry : GetWeaponSlotTable())
        if (entry.second == m_EquippedSlot)
            return entry.first.c_str();
    return nullptr;
}

int32_t InventoryItemWeapon::GetEffectiveLevel(int stat) const
{
    const InventoryItemUpgrade* track = GetTrack(stat);
    return track ? track->GetEffectiveLevel() : -1;
}

// The level after the effective one, or null at the top of the list. With nothing bought, level -1
// leads to entry 0. While index 2 is importing the effective level is 1, so this answers entry 2,
// the very level being delivered, and FinishUpgradeNow relies on that for its price.
const WeaponUpgrade* InventoryItemWeapon::GetNextLevel(int stat) const
{
    WeaponInfo* info = GetWeaponInfo();
    if (!info || stat < 0 || stat >= kTrackCount)
        return nullptr;
    WeaponInfo::UpgradeList levels;
    info->GetUpgrades(stat, &levels);
    // Added in 64 bits so that a stored level of INT32_MAX cannot overflow.
    const int64_t next = int64_t(GetEffectiveLevel(stat)) + 1;
    return next >= 0 && next < int64_t(levels.size()) ? levels[size_t(next)] : nullptr;
}

// A stat without levels, or a weapon without a definition, counts as maxed, so a stat that cannot
// be upgraded does not hold back IsFullyUpgraded. With three levels, effective level 2 is maxed,
// but index 2 still importing is not.
bool InventoryItemWeapon::IsUpgradeMaxed(int stat) const
{
    WeaponInfo* info = GetWeaponInfo();
    if (!info)
        return true;
    WeaponInfo::UpgradeList levels;
    info->GetUpgrades(stat, &levels);
    if (levels.empty())
        return true;
    return int64_t(GetEffectiveLevel(stat)) + 1 == int64_t(levels.size());
}

bool InventoryItemWeapon::IsFullyUpgraded() const
{
    for (int stat = 0; stat < kTrackCount; ++stat)
        if (!IsUpgradeMaxed(stat))
            return false;
    return true;
}

// Like the three getters after it, answers 0 when there is no next level, so 0 alone does not tell
// a free level from a finished track.
int32_t InventoryItemWeapon::GetNextUpgradeCost(int stat) const
{
    const WeaponUpgrade* next = GetNextLevel(stat);
    return next ? next->m_Cost : 0;
}

int32_t InventoryItemWeapon::GetNextUpgradePremiumCost(int stat) const
{
    const WeaponUpgrade* next = GetNextLevel(stat);
    return next ? next->m_PremiumCost : 0;
}

int32_t InventoryItemWeapon::GetNextUpgradeImportCost(int stat) const
{
    const WeaponUpgrade* next = GetNextLevel(stat);
    return next ? next->m_ImportCost : 0;
}

int32_t InventoryItemWeapon::GetNextUpgradeImportPremiumCost(int stat) const
{
    const WeaponUpgrade* next = GetNextLevel(stat);
    return next ? next->m_ImportPremiumCost : 0;
}

// Buys the next level of one stat with coins or premium currency. Every check comes before the
// first change, so an answer of 0 means that neither the track nor the balance was touched; 1
// means bought, though perhaps still importing.
int InventoryItemWeapon::BuyUpgrade(int stat, const char* location, bool premium)
{
    InventoryItemUpgrade* track = GetTrack(stat);
    // A level still being imported is finished with FinishUpgradeNow, never sold again.
    if (!track || track->m_bImporting)
        return 0;
    const WeaponUpgrade* next = GetNextLevel(stat);
    PlayerInventory* active = ActiveInventory();
    if (!next || !active)
        return 0;
    const int32_t price = premium ? next->m_PremiumCost : next->m_Cost;
    const int32_t balance = premium ? active->GetPremiumCurrency() : active->GetCoins();
    if (balance < price)
        return 0;
    // Read before StartLevel, so the event carries the level held before the purchase even when
    // the new one counts at once.
    const int32_t current = GetEffectiveLevel(stat);
    track->StartLevel(next->m_ImportTime);
    if (premium)
        active->SpendPremiumCurrency(price);
    else
        active->SpendCoins(price);
    // Saves after both the new level and the payment, so the two are recorded together.
    SaveActiveInventory();
    RecordUpgradeEvent(GetShopItem(), track->GetStatName(), current, location, track->m_bImporting, false);
    return 1;
}

// Pays to end a running import early. The index already went up when the level was bought, so
// clearing the flag is enough to make it count: index 2 goes from effective level 1 to 2.
int InventoryItemWeapon::FinishUpgradeNow(int stat, const char* location, bool premium)
{
    InventoryItemUpgrade* track = GetTrack(stat);
    // Nothing is being delivered: there is nothing to pay for.
    if (!track || !track->m_bImporting)
        return 0;
    // While a level is importing this is that level itself, not the one after it.
    const WeaponUpgrade* next = GetNextLevel(stat);
    PlayerInventory* active = ActiveInventory();
    if (!next || !active)
        return 0;
    const int32_t price = premium ? next->m_ImportPremiumCost : next->m_ImportCost;
    const int32_t balance = premium ? active->GetPremiumCurrency() : active->GetCoins();
    if (balance < price)
        return 0;
    // Taken before the flag is cleared; afterwards it would already be the finished level.
    const int32_t current = GetEffectiveLevel(stat);
    track->m_bImporting = false;
    track->ReportUpgrade();
    if (premium)
        active->SpendPremiumCurrency(price);
    else
        active->SpendCoins(price);
    SaveActiveInventory();
    RecordUpgradeEvent(GetShopItem(), track->GetStatName(), current, location, false, true);
    return 1;
}

// Fills in what an upgrade screen shows for one stat. 0 means the weapon has no definition. 1 does
// not promise a full answer: an unknown stat leaves the output untouched, and a maxed one sets
// only the level and level count, so the caller should initialise the structure beforehand.
int InventoryItemWeapon::GetUpgradeInfo(int stat, UpgradeDisplayInfo* out) const
{
    WeaponInfo* info = GetWeaponInfo();
    if (!info)
        return 0;
    if (stat < 0 || stat >= kTrackCount)
        return 1;
    const int32_t level = GetEffectiveLevel(stat);
    out->level = level;
    WeaponInfo::UpgradeList levels;
    info->GetUpgrades(stat, &levels);
    out->levelCount = int32_t(levels.size());
    const WeaponUpgrade* next = GetNextLevel(stat);
    if (!next)
        return 1;
    out->cost = next->m_Cost;
    out->premiumCost = next->m_PremiumCost;
    out->importTime = next->m_ImportTime;
    out->importCost = next->m_ImportCost;
    out->importPremiumCost = next->m_ImportPremiumCost;
    const int nextLevel = level + 1;
    switch (stat)
    {
    case kWeaponUpgradeDamage:
        // Subtracted in 64 bits before the conversion to float, so widely separated values cannot
        // overflow.
        out->gain = float(int64_t(info->GetDamageAmt(nextLevel)) - info->GetDamageAmt(level));
        break;
    case kWeaponUpgradeAmmo:
        out->gain = float(int64_t(info->GetCartridgeSize(nextLevel)) - info->GetCartridgeSize(level));
        break;
    case kWeaponUpgradeFireRate:
        // A shorter delay is shown as more shots per minute: going from 0.5 to 0.25 seconds is 240
        // - 120, a gain of 120.
        out->gain = ShotsPerMinute(info->GetFireDelay(nextLevel)) - ShotsPerMinute(info->GetFireDelay(level));
        break;
    case kWeaponUpgradeReloadSpeed:
        // Compared in whole milliseconds. A faster reload gives a negative gain: from 2.0 to 1.5
        // seconds is 1500 - 2000 = -500.
        out->gain = std::ceil(info->GetCartridgeChangeTime(nextLevel) * 1000.0f) -
                    std::ceil(info->GetCartridgeChangeTime(level) * 1000.0f);
        break;
    default:
        out->gain = std::ceil(info->GetBlastRadius(nextLevel) * 1000.0f) -
                    std::ceil(info->GetBlastRadius(level) * 1000.0f);
        break;
    }
    return 1;
}

float InventoryItemWeapon::GetDamagePerMinute() const
{
    WeaponInfo* info = GetWeaponInfo();
    if (!info)
        return 0.0f;
    // Uses effective levels, so an upgrade still importing does not raise the figure yet.
    return info->GetDamagePerMinute(GetEffectiveLevel(kWeaponUpgradeDamage), GetEffectiveLevel(kWeaponUpgradeFireRate),
                                    GetEffectiveLevel(kWeaponUpgradeAmmo),
                                    GetEffectiveLevel(kWeaponUpgradeReloadSpeed));
}

// Makes this weapon the first choice among the active inventory's weapons of the same category. It
// does nothing and answers false when the game's switch is off, or when the game, the active
// inventory or the weapon's definition is missing. With onlyIfSole it also refuses when another
// weapon of the category is there.
bool InventoryItemWeapon::MakeFirstChoice(bool onlyIfSole)
{
    cGameBase* game = GetGame();
    PlayerInventory* active = ActiveInventory();
    WeaponInfo* info = GetWeaponInfo();
    if (!game || !game->GetFirstChoiceWeaponSwitch() || !active || !info)
        return false;
    std::vector<InventoryItemWeapon*> same;
    bool includesSelf = false;
    for (InventoryItem* item : active->GetCategory(PlayerInventory::kCategoryWeapons)->GetItemList())
    {
        InventoryItemWeapon* other = NodeCast<InventoryItemWeapon>(item);
        WeaponInfo* otherInfo = other ? other->GetWeaponInfo() : nullptr;
        if (otherInfo && otherInfo->m_Category == info->m_Category)
        {
            same.push_back(other);
            includesSelf = includesSelf || other == this;
        }
    }
    // Counts this weapon even when it is not in the list: one other weapon listed gives 1 + 1 = 2,
    // while this weapon listed alone gives 1 + 0 = 1.
    const size_t count = same.size() + (includesSelf ? 0 : 1);
    if (onlyIfSole && count != 1)
        return false;
    // The flag is taken from the whole group before it is set here, so no two listed weapons of
    // one category keep it.
    for (InventoryItemWeapon* other : same)
        other->m_bFirstChoice = false;
    m_bFirstChoice = true;
    return true;
}
