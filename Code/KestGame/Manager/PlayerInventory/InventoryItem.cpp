/*
 * Implements the inventory's items and the categories that own them, together with the clock, lock
 * and HUD hook they share. An item keeps a purchase time and measures its automatic increments and
 * its import against GetInventoryNow, so progress depends on the clock and not on the number of
 * frames. Each 'time' message leads to Step, which adds the increments due and then finishes a due
 * import. Count changes made through AddCount, SetCount and DecrementCount are passed to the
 * active inventory. Shop data is looked up by category and name each time it is needed, so both
 * must be set first.
 */
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"

#include "KestEngine/Base/Misc/KestEngineClock.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/Shop/Shop.h"
#include "KestGame/Systems/WeaponSystem.h"

#include <climits>
#include <cstdio>

namespace
{
const TypeId kTimeMessage('t', 'i', 'm', 'e');

InventoryHUDMessageHook s_HUDHook = nullptr;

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

void ScheduleEnergyNotificationFor(InventoryItem* item)
{
    if (cGameBase* game = GetGame())
        game->ScheduleEnergyNotification(item);
}

// Adds in 64 bits and clamps to the int32_t range, so a count at INT32_MAX stays there instead of
// wrapping to a negative number.
int32_t SaturatingAdd(int32_t a, int64_t b)
{
    int64_t sum = int64_t(a) + b;
    if (sum > INT32_MAX)
        return INT32_MAX;
    if (sum < INT32_MIN)
        return INT32_MIN;
    return int32_t(sum);
}

/// Whether the shop item's period can drive the automatic increment (whole seconds, int range).
bool IsUsablePeriod(float period) { return period >= 1.0f && period < 2147483647.0f; }
}  // namespace

// ---------------------------------------------------------------------------
// Shared helpers
// ---------------------------------------------------------------------------

std::recursive_mutex& GetInventoryStepLock()
{
    // Recursive, so a thread that already holds the lock can take it again further down its own
    // calls.
    static std::recursive_mutex s_Lock;
    return s_Lock;
}

time_t GetInventoryNow()
{
    cGameBase* game = GetGame();
    // Read once: the main thread steps the clock while a loader thread makes items.
    const time_t clock = game ? game->GetGameClock() : 0;
    // A game clock of 0 counts as not set, and the engine's calendar seconds are used instead.
    return clock != 0 ? clock : GetEngineCalendarSeconds();
}

InventoryHUDMessageHook SetInventoryHUDMessageHook(InventoryHUDMessageHook hook)
{
    InventoryHUDMessageHook previous = s_HUDHook;
    s_HUDHook = hook;
    return previous;
}

void SendInventoryHUDMessage(const char* message)
{
    if (s_HUDHook)
        s_HUDHook(message);
}

const InventoryItemNames& GetInventoryItemNames()
{
    static const InventoryItemNames s_Names = {TypeName("Coin"),         TypeName("PremiumCurrency"),
                                               TypeName("Life"),         TypeName("EnergyRefill"),
                                               TypeName("HeartSlot"),    TypeName("NeverDie")};
    return s_Names;
}

// ---------------------------------------------------------------------------
// InventoryItem
// ---------------------------------------------------------------------------

const TypeName& InventoryItem::StaticTypeName()
{
    static const TypeName s_Name("InventoryItem");
    return s_Name;
}

InventoryItem::InventoryItem()
    : m_ItemCount(0), m_UsageCount(0), m_RemainingActiveTime(0.0f), m_bIsRented(false), m_PurchaseTimeHigh(0),
      m_PurchaseTimeLow(uint32_t(GetInventoryNow())), m_bImporting(false), m_ImportTime(0.0f), m_bActive(false), m_bStepping(true)
{
    ScheduleEnergyNotificationFor(this);
}

InventoryItem::~InventoryItem() {}

void InventoryItem::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId inam('i', 'n', 'a', 'm'), icou('i', 'c', 'o', 'u'), ucou('u', 'c', 'o', 'u'),
        pthi('p', 't', 'h', 'i'), ptlo('p', 't', 'l', 'o'), impo('i', 'm', 'p', 'o'), iren('i', 'r', 'e', 'n');
    visitor->VisitString(&inam, "ItemName", "ItemName", &m_ItemNameText);
    visitor->VisitInt32(&icou, "ItemCount", "ItemCount", &m_ItemCount, m_ItemCount, 0, INT32_MAX, 1);
    visitor->VisitInt32(&ucou, "UsageCount", "UsageCount", &m_UsageCount, m_UsageCount, 0, INT32_MAX, 1);
    visitor->VisitUInt32(&pthi, "PurchaseTimeHigh", "PurchaseTimeHigh", &m_PurchaseTimeHigh, m_PurchaseTimeHigh, 0,
                         UINT32_MAX, 1);
    visitor->VisitUInt32(&ptlo, "PurchaseTimeLow", "PurchaseTimeLow", &m_PurchaseTimeLow, m_PurchaseTimeLow, 0,
                         UINT32_MAX, 1);
    visitor->VisitFloat(&impo, "ImportTime", "ImportTime", &m_ImportTime, m_ImportTime, -3.4028235e38f,
                        3.4028235e38f, 1.0f);
    visitor->VisitBool(&impo, "Importing", "Importing", &m_bImporting, m_bImporting, false);
    visitor->VisitBool(&iren, "IsRented", "IsRented", &m_bIsRented, m_bIsRented, false);
    // The type name is not stored itself but derived again from the text that was just visited.
    SetItemName(m_ItemNameText.CStr());
}

void InventoryItem::SetItemName(const char* text)
{
    // VisitProperties passes the item's own text back in; the pointer comparison keeps the string
    // from being assigned from its own buffer.
    if (text != m_ItemNameText.CStr())
        m_ItemNameText.Assign(text);
    // Null or empty text leaves the previous type name in force, and shop lookups go on using it.
    if (text && text[0])
        m_ItemName = TypeName(text);
}

void InventoryItem::Init(const char* name, const TypeName& category, int32_t count, bool rented)
{
    SetItemName(name);
    m_Category = category;
    // The name and category are set before this call because AddCount looks the shop item up by
    // them.
    AddCount(count, true);
    m_bIsRented = rented;
    // Replaces the shift AddCount may have made to the purchase time, so a new item counts its
    // first period and its import from now.
    m_PurchaseTimeLow = uint32_t(GetInventoryNow());
    ScheduleEnergyNotificationFor(this);
    if (!rented)
    {
        ShopItem* shopItem = GetShopItem();
        if (shopItem && shopItem->m_ImportTime > 0.0f)
        {
            m_bImporting = true;
            m_ImportTime = shopItem->m_ImportTime;
        }
    }
}

void InventoryItem::Notify(int32_t oldCount, int32_t newCount)
{
    if (PlayerInventory* inventory = ActiveInventory())
        inventory->NotifyCountChanged(this, oldCount, newCount);
}

// Adds a possibly negative number to the count and tells the active inventory. With moveTimer, an
// automatically incremented item has its purchase time moved by n periods rather than reset, which
// keeps the part of a period already waited: with a period of 600 and 1250 seconds elapsed, adding
// 2 moves the time by 1200 and leaves 50 seconds.
void InventoryItem::AddCount(int32_t n, bool moveTimer)
{
    const int32_t oldCount = m_ItemCount;
    m_ItemCount = SaturatingAdd(m_ItemCount, n);
    if (n == 0)
        return;
    if (moveTimer)
    {
        ShopItem* shopItem = GetShopItem();
        if (shopItem && shopItem->m_bAutoIncrementsAfterPurchase)
        {
            const double shift = double(shopItem->m_AutoIncrementTime) * n;
            // Keeps the conversion to int32_t defined; a shift outside that range leaves the
            // purchase time alone.
            if (shift > -2147483648.0 && shift < 2147483648.0)
                m_PurchaseTimeLow = uint32_t(int64_t(m_PurchaseTimeLow) + int64_t(int32_t(shift)));
        }
        else
        {
            m_PurchaseTimeLow = uint32_t(GetInventoryNow());
        }
        ScheduleEnergyNotificationFor(this);
    }
    Notify(oldCount, m_ItemCount);
}

void InventoryItem::SetCount(int32_t n, bool save, bool resetPurchaseTime)
{
    // An unchanged count ends the call here, so neither the purchase time reset nor the save
    // happens, even when asked for.
    if (n == m_ItemCount)
        return;
    const int32_t oldCount = m_ItemCount;
    m_ItemCount = n;
    if (resetPurchaseTime)
    {
        m_PurchaseTimeLow = uint32_t(GetInventoryNow());
        ScheduleEnergyNotificationFor(this);
    }
    if (save)
        SaveActiveInventory();
    Notify(oldCount, n);
}

// Takes one off and counts a use. At zero nothing changes: no notification is sent and no use is
// counted. Observers are told before the usage count rises, so they still see the old one.
void InventoryItem::DecrementCount()
{
    const int32_t oldCount = m_ItemCount;
    const int32_t newCount = oldCount > 0 ? oldCount - 1 : 0;
    if (newCount == oldCount)
        return;
    m_ItemCount = newCount;
    Notify(oldCount, newCount);
    m_UsageCount = SaturatingAdd(m_UsageCount, 1);
}

ShopItem* InventoryItem::GetShopItem() const
{
    Shop* shop = GetGameShop();
    return shop ? shop->FindItemFor(m_Category.id, m_ItemName.id) : nullptr;
}

// A negative active time in the shop marks an item that is used up by count; other items, and
// those without a shop entry, depend on the active time still running.
bool InventoryItem::HasCountLeft() const
{
    ShopItem* shopItem = GetShopItem();
    if (shopItem && shopItem->m_ActiveTime < 0.0f)
        return m_ItemCount > 0;
    return m_RemainingActiveTime > 0.0f;
}

// Worked out as a double so that a purchase time ahead of the clock gives a negative number
// instead of a huge unsigned one.
double InventoryItem::SecondsSincePurchase() const
{
    return double(GetInventoryNow()) - double(m_PurchaseTimeLow);
}

float InventoryItem::GetImportTimeRemaining() const
{
    double remaining = double(m_ImportTime) - SecondsSincePurchase();
    // With the clock behind the purchase time the remainder would exceed the whole import: 60
    // seconds with -10 elapsed gives 70, which is cut back to 60.
    if (remaining > m_ImportTime)
        remaining = m_ImportTime;
    return remaining > 0.0 ? float(remaining) : 0.0f;
}

// Answers in timebase ticks, not seconds. 0 means either that an increment is due or that the item
// has no automatic increment.
int64_t InventoryItem::GetAutoIncrementTimeRemaining() const
{
    ShopItem* shopItem = GetShopItem();
    if (!shopItem || !shopItem->m_bAutoIncrementsAfterPurchase)
        return 0;
    double remaining = double(shopItem->m_AutoIncrementTime) - SecondsSincePurchase();
    if (remaining > shopItem->m_AutoIncrementTime)
        remaining = shopItem->m_AutoIncrementTime;
    // Written as a negated comparison so that a NaN also ends here and is not converted to ticks.
    if (!(remaining > 0.0))
        return 0;
    EnsureTimebase();
    return TimebaseSecondsToTicks(remaining);
}

// Ends the active time. For an item used up by count it then calls the active inventory's UseItem,
// after the item itself is already marked inactive.
void InventoryItem::Deactivate()
{
    m_bActive = false;
    m_RemainingActiveTime = 0.0f;
    ShopItem* shopItem = GetShopItem();
    if (shopItem && shopItem->m_ActiveTime < 0.0f)
    {
        if (PlayerInventory* inventory = ActiveInventory())
            inventory->UseItem(m_ItemName.id, nullptr);
    }
}

// Answers 0 whether or not it stepped. The lock is tried rather than waited for, so the frame does
// not stall; a skipped step loses nothing, because the next one measures the whole time since
// purchase.
int InventoryItem::HandleMessage(const TypeId* sender, const TypeId* message)
{
    (void)sender;
    if (!message || *message != kTimeMessage)
        return 0;
    // An inventory being read holds the lock: its items wait for the next frame.
    std::unique_lock<std::recursive_mutex> lock(GetInventoryStepLock(), std::try_to_lock);
    if (lock.owns_lock())
        Step();
    return 0;
}

void InventoryItem::Step()
{
    ShopItem* shopItem = GetShopItem();
    if (shopItem && shopItem->m_bAutoIncrementsAfterPurchase)
    {
        const float period = shopItem->m_AutoIncrementTime;
        const double elapsed = SecondsSincePurchase();
        // A period under one second would become 0 as a whole number and divide by zero below; a
        // NaN fails this check too.
        if (!IsUsablePeriod(period))
        {
            if (elapsed >= period)
                KestLog(3, "ERROR: Auto increment time %g of %s is not usable; no increment", double(period),
                        m_ItemNameText.CStr());
        }
        else if (elapsed >= period)
        {
            const int64_t whole = elapsed < 2147483647.0 ? int64_t(elapsed) : int64_t(INT32_MAX);
            // Several periods may have passed since the last step: 1250 seconds with a period of
            // 600 give n = 2. The hold limit then cuts it, so an item with 4 of at most 5 gets
            // only 1.
            int64_t n = whole / int64_t(period);
            if (int64_t(m_ItemCount) + n > shopItem->m_PlayerHoldCount)
                n = int64_t(shopItem->m_PlayerHoldCount) - m_ItemCount;
            // The item is at or above its limit. The timer starts afresh, so time spent full does
            // not build up increments to be paid out once one is used.
            if (n < 1)
            {
                m_PurchaseTimeLow = uint32_t(GetInventoryNow());
                ScheduleEnergyNotificationFor(this);
                SaveActiveInventory();
            }
            else if (PlayerInventory* inventory = ActiveInventory())
            {
                inventory->AddItemCount(m_ItemName.id, int32_t(n), nullptr);
            }
        }
    }

    if (m_bImporting && SecondsSincePurchase() >= m_ImportTime)
    {
        // Cleared before the hook and the save, so the saved state is the finished one and the
        // next step does not finish the import again.
        m_bImporting = false;
        OnImportFinished();
        SaveActiveInventory();
        if (cGameBase* game = GetGame())
            game->QueueImportComplete(this, nullptr);
    }
}

// ---------------------------------------------------------------------------
// InventoryCategory
// ---------------------------------------------------------------------------

InventoryCategory::InventoryCategory() : m_Type("InventoryItem") {}

// The category owns its items, so pointers handed out by FindItem or GetItems end with it.
InventoryCategory::~InventoryCategory() { Clear(); }

void InventoryCategory::SetName(const char* name)
{
    if (name != m_NameText.CStr())
        m_NameText.Assign(name);
    // Built from the stored text, since the argument may be the category's own string.
    m_Name = TypeName(m_NameText.CStr());
}

// Makes an item of the class named by the category's type, which lets a category hold a derived
// item such as a weapon. Callers check the result for null.
InventoryItem* InventoryCategory::CreateItem() const
{
    return NodeTypeRegistry<InventoryItem>::Instance().Create("KestGame/Manager/PlayerInventory",
                                                              TypeName(m_Type.c_str()).id);
}

// Writes the items as children x0, x1 and so on, or replaces the current items with those read.
// Reading has no item count to go by, so it makes an item for each next number until one comes
// back untouched. With x0 and x1 present, a third item is made for x2, keeps its marker and is
// deleted.
void InventoryCategory::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId typeId('t', 'y', 'p', 'e'), nameId('n', 'a', 'm', 'e');
    char childName[32];
    if (!visitor->IsReading())
    {
        KestString type(m_Type.c_str());
        visitor->VisitString(&typeId, "Type", "Type", &type);
        for (size_t i = 0; i < m_Items.size(); ++i)
        {
            snprintf(childName, sizeof(childName), "x%d", int(i));
            visitor->VisitChildNode(childName, m_Items[i]);
        }
        return;
    }

    Clear();
    visitor->VisitString(&nameId, "Name", "Name", &m_NameText);
    SetName(m_NameText.CStr());
    // The Type written with the category always comes from the game's set-up, never the file.
    KestString writtenType;
    visitor->VisitString(&typeId, "Type", "Type", &writtenType);
    for (int i = 0;; ++i)
    {
        InventoryItem* item = CreateItem();
        if (!item)
            break;
        item->SetCategory(m_Name);
        // Marks the item unread without telling the count observers about it.
        item->m_ItemCount = -1;
        snprintf(childName, sizeof(childName), "x%d", i);
        visitor->VisitChildNode(childName, item);
        // ItemCount is declared with a minimum of 0, so a remaining -1 means that no such child
        // was read.
        if (item->m_ItemCount == -1)
        {
            delete item;
            break;
        }
        m_Items.push_back(item);
    }
}

InventoryItem* InventoryCategory::FindItem(const TypeId& id) const
{
    for (InventoryItem* item : m_Items)
        if (item->GetNameId() == id)
            return item;
    return nullptr;
}

// An item already present is returned as it is; the count and rented flag given here are then
// ignored. Null means that no item could be made.
InventoryItem* InventoryCategory::FindOrCreateItem(const TypeId& id, const char* name, int32_t count, bool rented)
{
    if (InventoryItem* found = FindItem(id))
        return found;
    InventoryItem* item = CreateItem();
    if (!item)
        return nullptr;
    // Joins the list before Init, because Init already notifies the inventory of the new count and
    // a weapon's Init walks the weapons category.
    m_Items.push_back(item);
    item->Init(name, m_Name, count, rented);
    SaveActiveInventory();
    return item;
}

void InventoryCategory::GetItems(std::vector<InventoryItem*>* out) const
{
    // Appends to the caller's list without clearing it, so several categories can be gathered into
    // one.
    out->insert(out->end(), m_Items.begin(), m_Items.end());
}

void InventoryCategory::RemoveExpiredRentals()
{
    m_ToRemove.clear();
    // Collected first and removed afterwards, since RemoveItem erases from m_Items and would upset
    // a loop running over it.
    for (InventoryItem* item : m_Items)
        if (item->IsRented() && item->GetItemCount() == 0)
            m_ToRemove.push_back(item);
    for (InventoryItem* item : m_ToRemove)
        RemoveItem(item);
    // The pointers in here now refer to deleted items, so none are kept.
    m_ToRemove.clear();
}

// Erases and deletes the item, keeping the order of the others. An item that is not in this
// category is left alone and not deleted.
void InventoryCategory::RemoveItem(InventoryItem* item)
{
    for (size_t i = 0; i < m_Items.size(); ++i)
    {
        if (m_Items[i] == item)
        {
            m_Items.erase(m_Items.begin() + long(i));
            delete item;
            return;
        }
    }
}

void InventoryCategory::ReleaseItemTimers()
{
    for (InventoryItem* item : m_Items)
        item->ReleaseTimer();
}

void InventoryCategory::Clear()
{
    for (InventoryItem* item : m_Items)
        delete item;
    m_Items.clear();
}
