/*
 * Holds what a player owns in a fixed row of categories and carries out purchases, currency
 * changes, lives, energy, experience and saving on top of it. Currencies, lives, energy refills
 * and heart slots are ordinary items whose count is the amount, so most calls come down to
 * FindItem followed by a count change. InitInventoryCategories must name the categories before a
 * lookup by category id or a read of saved data can work. Changes are stored through the game
 * object, which saves its active inventory. Timer messages drive the items that step, under two
 * locks that are tried and not waited for.
 */
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"

#include "KestEngine/Base/Misc/KestLog.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/PlayerHUD/PlayerHUD.h"
#include "KestGame/Manager/Shop/Shop.h"
#include "KestGame/Systems/WeaponSystem.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace
{
// The position in this table is the category index: InitInventoryCategories gives entry i to
// category i. A new entry must sit where its kCategory constant points. The names also serve as
// child node names in VisitProperties, so changing one changes where saved items are looked for.
const char* const kCategoryNames[PlayerInventory::kCategoryCount] = {"ride", "raft", "cont", "life", "coin",
                                                                     "pcur", "util", "thms", "eref", "weap"};

// Inclusive upper bounds of the balance ranges, in ascending order. The constructor makes each
// label from a bound and the one before it, so 50 followed by 100 gives "51-100".
const float kCoinLabelBounds[] = {0,     50,    100,    200,    300,    400,    500,    750,
                                  1000,  1500,  2000,   3000,   4000,   5000,   7500,   10000,
                                  15000, 20000, 30000,  40000,  50000,  100000, 125000, 150000,
                                  175000, 200000, 300000, 400000, 500000, 750000, 1000000};

// A counter and not a flag, so that nested reads work: the mark lasts until the outermost
// DetachedInventoryRead is gone. Being per thread, a read on a loader thread does not change what
// SetPlayerName does on another thread.
thread_local int t_DetachedReads = 0;

// Saves whatever inventory the game holds as active, which need not be the one that was just
// changed. Without a game or an active inventory nothing is saved and the caller is not told.
void SaveActiveInventory()
{
    cGameBase* game = GetGame();
    if (game && game->GetActiveInventory())
        game->SaveGame();
}

/// The online services' log (it writes nothing on this platform); diagnostics only.
void OnlineServicesLog(const char* format, int value)
{
    char text[512];
    snprintf(text, sizeof(text), format, value);
}

/// The game object's shop analytics (two events per purchase or import step).
void RecordShopEvent(ShopItem* item, const char* location, bool importing, bool finishedImport)
{
    cGameBase* game = GetGame();
    if (game)
        game->LogShopItemEvent(item, location, importing, finishedImport);
}

/// A bought theme opens the first level of the level list of its name (when there is one).
void UnlockThemeLevelList(const char* name)
{
    cGameBase* game = GetGame();
    LevelList* list = game && name ? game->GetLevelMgr().FindLevelList(name) : nullptr;
    if (list)
        list->UnlockFirstLevel();
}

// An item the player has never had counts as zero, so callers can pass the result of FindItem
// straight in.
int32_t CountOf(const InventoryItem* item) { return item ? item->GetItemCount() : 0; }

/// The settings' health of one heart slot; a game without settings gives hearts no health.
int32_t GetHealthPerHeartSlot()
{
    const GameSettings* settings = GetGameSettings();
    return settings ? settings->GetHealthPerHeartSlot() : 0;
}
}  // namespace

DetachedInventoryRead::DetachedInventoryRead() { ++t_DetachedReads; }
DetachedInventoryRead::~DetachedInventoryRead() { --t_DetachedReads; }
bool DetachedInventoryRead::IsActive() { return t_DetachedReads > 0; }

PlayerInventory::PlayerInventory()
    : m_Version(0), m_XPLevel(0), m_StartingLives(1), m_AdditionalHealthPoints(0), m_XPPoints(0),
      m_bInitialised(false)
{
    for (int i = 0; i < kEarningSourceCount; ++i)
        m_Earned[i] = 0;
    char label[32];
    for (size_t i = 0; i < sizeof(kCoinLabelBounds) / sizeof(kCoinLabelBounds[0]); ++i)
    {
        // The first bound has no predecessor, so it gets the plain label "0". For i = 2 the text
        // is int(50) + 1 to 100, "51-100", stored under its upper bound 100, which is the key
        // BalanceLabel searches by.
        if (i == 0)
            snprintf(label, sizeof(label), "0");
        else
            snprintf(label, sizeof(label), "%d-%d", int(kCoinLabelBounds[i - 1]) + 1, int(kCoinLabelBounds[i]));
        m_CoinLabels[kCoinLabelBounds[i]] = label;
    }
    m_DefaultCoinLabel = "1000000+";
    m_Timer.BindEngineTimer(2, this);
}

// Handles only the 'time' message and returns 0 in all cases. When either lock is taken the whole
// step is skipped and left to a later message, so the thread delivering the timer is not held up
// behind a load or another inventory step.
int PlayerInventory::HandleMessage(const TypeId* sender, const TypeId* message)
{
    (void)sender;
    static const TypeId time('t', 'i', 'm', 'e');
    if (!message || *message != time)
        return 0;
    cGameBase* game = GetGame();
    if (!game)
        return 0;
    // While a loader thread sets the game up (the start of play holds the game lock) the items
    // wait: a step may save, and a save reads the whole game the loader is still building.
    KestCriticalSectionBase* gameLock = game->GetGameLock();
    // A game without a lock object goes on unlocked. A failed try must return here, before the
    // release guard exists, or the guard would unlock a lock this thread does not hold.
    if (gameLock && !gameLock->TryLock())
        return 0;
    // Gives the game lock back on each return below. It is declared before the step lock, so it is
    // destroyed after it: the locks are released in the reverse of the order they were taken.
    struct GameLockRelease
    {
        KestCriticalSectionBase* lock;
        ~GameLockRelease()
        {
            if (lock)
                lock->Unlock();
        }
    } releaseGameLock = {gameLock};
    // The active inventory is compared only after the step lock is held. An inventory that is not
    // the game's active one receives the message too, but its items do not step.
    std::unique_lock<std::recursive_mutex> lock(GetInventoryStepLock(), std::try_to_lock);
    if (!lock.owns_lock() || game->GetActiveInventory() != this)
        return 0;
    // A step may add an item (an automatic increment never does, but a save observer could):
    // walk by index so a grown vector is never walked through stale iterators.
    for (int i = 0; i < kCategoryCount; ++i)
    {
        const std::vector<InventoryItem*>& items = m_Categories[i].GetItemList();
        for (size_t j = 0; j < items.size(); ++j)
            if (items[j]->IsStepping())
                items[j]->Step();
    }
    return 0;
}

// The timer is unbound first so that no step runs on a half-destroyed inventory. The observers are
// called next, while the items still exist, and only then are the categories emptied, last to
// first.
PlayerInventory::~PlayerInventory()
{
    m_Timer.Unbind();
    for (const auto& observer : m_DestructionObservers)
        observer.first(observer.second);
    for (int i = kCategoryCount - 1; i >= 0; --i)
        m_Categories[i].Clear();
}

// One routine serves both reading and writing. The binary files keep properties by place, so the
// order of the visits is part of the format and a new property cannot simply be put in between.
// The categories come after the plain properties, and the migration at the end needs the item
// counts they bring in.
void PlayerInventory::VisitProperties(PropertyVisitor* visitor)
{
    static const TypeId vers('v', 'e', 'r', 's'), pnam('p', 'n', 'a', 'm'), vnam('v', 'n', 'a', 'm'),
        sliv('s', 'l', 'i', 'v'), ahpo('a', 'h', 'p', 'o'), init('i', 'n', 'i', 't'), xplv('x', 'p', 'l', 'v'),
        xppc('x', 'p', 'p', 'c');
    static const TypeId earnedIds[kEarningSourceCount] = {
        TypeId('c', 'g', 'a', 'm'), TypeId(), TypeId('c', 'o', 'f', 'f'), TypeId('c', 'v', 'a', 'd'),
        TypeId('c', 'f', 'e', 'a'), TypeId('d', 'r', 'e', 'w'), TypeId('p', 'g', 'a', 'm'), TypeId(),
        TypeId('p', 'o', 'f', 'f'), TypeId('p', 'v', 'a', 'd'), TypeId('p', 'f', 'e', 'a'), TypeId('p', 'r', 'e', 'w')};
    // Indexes match m_Earned: coin sources in the first half, premium currency sources from 6 on.
    // Entries 1 and 7 have no name and are skipped by the loop below, so those two totals are
    // neither read nor written.
    static const char* const earnedNames[kEarningSourceCount] = {
        "GameCoins", nullptr, "OfferwallCoins", "VideoAdCoins", "FeaturedAppCoins", "DailyReward",
        "GamePremiumCurrency", nullptr, "OfferwallPremiumCurrency", "VideoAdPremiumCurrency",
        "FeaturedAppPremiumCurrency", "DailyRewardPremiumCurrency"};

    // Versions count up from 1 (0: an inventory that was never set up); no writer has another.
    visitor->VisitInt32(&vers, "Version", "Version", &m_Version, m_Version, 0, INT32_MAX, 1);
    visitor->VisitString(&pnam, "PlayerName", "PlayerName", &m_PlayerName);
    // Passing the string's own text back in changes no letters; it makes the setter work out the
    // name id again after the visit may have replaced the text. The vehicle name below is treated
    // the same way.
    SetPlayerName(m_PlayerName.CStr());
    visitor->VisitString(&vnam, "VehicleName", "VehicleName", &m_VehicleName);
    SetVehicleName(m_VehicleName.CStr());
    visitor->VisitInt32(&sliv, "StartingLives", "StartingLives", &m_StartingLives, m_StartingLives, 0, INT32_MAX, 1);
    visitor->VisitInt32(&ahpo, "AdditionalHealthPoints", "AdditionalHealthPoints", &m_AdditionalHealthPoints,
                        m_AdditionalHealthPoints, 0, INT32_MAX, 1);
    visitor->VisitBool(&init, "InitialisedInventory", "InitialisedInventory", &m_bInitialised, m_bInitialised, false);
    visitor->VisitInt32(&xplv, "xplv", "xplv", &m_XPLevel, m_XPLevel, 0, INT32_MAX, 1);
    visitor->VisitInt32(&xppc, "xppc", "xppc", &m_XPPoints, m_XPPoints, 0, INT32_MAX, 1);
    for (int i = 0; i < kEarningSourceCount; ++i)
        if (earnedNames[i])
            visitor->VisitInt32(&earnedIds[i], earnedNames[i], earnedNames[i], &m_Earned[i], m_Earned[i], 0,
                                INT32_MAX, 1);
    VisitSlotHoldersBeforeRental(visitor);
    // Has to be worked out here: after the visit of m_bInitialised, which tells whether the save
    // was set up, and before the block below sets that field to true.
    const bool migrate = visitor->IsReading() && !m_bInitialised;
    for (int i = 0; i < kCategoryCount; ++i)
        visitor->VisitChildNode(m_Categories[i].GetNameText(), &m_Categories[i]);

    if (migrate)
    {
        // A save without the flag has its current balances added to the earned totals: 300 coins
        // held and 0 recorded become 300 earned. Its life count becomes the number of starting
        // lives. Setting the flag keeps a later read of a new save from adding the balances a
        // second time.
        const InventoryItemNames& names = GetInventoryItemNames();
        m_Earned[0] = std::min<int64_t>(int64_t(m_Earned[0]) + CountOf(FindItem(names.coin.id)), INT32_MAX);
        m_Earned[6] =
            std::min<int64_t>(int64_t(m_Earned[6]) + CountOf(FindItem(names.premiumCurrency.id)), INT32_MAX);
        m_bInitialised = true;
        m_StartingLives = CountOf(FindItem(names.life.id));
    }
}

PlayerHUD* PlayerInventory::GetPlayerHUD()
{
    cGameBase* game = GetGame();
    // The game keeps only a HUD its player-HUD registry made (CreateProfileHUD): a PlayerHUD
    // or a game's own kind of one.
    return game ? static_cast<PlayerHUD*>(game->m_ProfileHUD.Get()) : nullptr;
}

void PlayerInventory::ShowPlayerHUDCoins(int32_t balance, bool sound)
{
    if (PlayerHUD* hud = GetPlayerHUD())
        hud->SetCoins(balance, sound);
}

void PlayerInventory::ShowPlayerHUDPremiumCurrency(int32_t balance)
{
    if (PlayerHUD* hud = GetPlayerHUD())
        hud->SetPremiumCurrency(balance);
}

void PlayerInventory::ShowPlayerHUDPurchase(InventoryItem* item, int32_t quantity)
{
    if (PlayerHUD* hud = GetPlayerHUD())
        hud->ShowPurchase(item, quantity);
}

void PlayerInventory::ShowPlayerHUDXPLevel(int32_t level)
{
    if (PlayerHUD* hud = GetPlayerHUD())
        hud->SetXPLevel(level);
}

// -- Lookups ---------------------------------------------------------------------------

InventoryItem* PlayerInventory::FindItem(const TypeId& id) const
{
    // Categories are searched in index order, so if the same id were present in two of them, the
    // item in the lower one is returned.
    for (int i = 0; i < kCategoryCount; ++i)
        if (InventoryItem* item = m_Categories[i].FindItem(id))
            return item;
    return nullptr;
}

InventoryCategory* PlayerInventory::GetCategory(int index)
{
    return index >= 0 && index < kCategoryCount ? &m_Categories[index] : nullptr;
}

InventoryItem* PlayerInventory::FindOrCreateItemAt(int index, const TypeId& id, const char* name, int32_t count,
                                                   bool rented)
{
    InventoryCategory* category = GetCategory(index);
    return category ? category->FindOrCreateItem(id, name, count, rented) : nullptr;
}

InventoryItem* PlayerInventory::FindOrCreateItemInCategory(const TypeId& category, const TypeId& id,
                                                           const char* name, int32_t count, bool rented)
{
    // Matches on the id of the category's name, so it finds nothing until InitInventoryCategories
    // has run. An unknown category gives null and creates no item.
    for (int i = 0; i < kCategoryCount; ++i)
        if (m_Categories[i].GetCategoryName().id == category)
            return m_Categories[i].FindOrCreateItem(id, name, count, rented);
    return nullptr;
}

// Changes an item that already exists and saves; it does not create one. The out pointer is
// written before the check, so it is null when 0 is returned.
int PlayerInventory::AddItemCount(const TypeId& id, int32_t n, InventoryItem** out)
{
    InventoryItem* item = FindItem(id);
    if (out)
        *out = item;
    if (!item)
        return 0;
    item->AddCount(n, true);
    SaveActiveInventory();
    return 1;
}

// Takes one off the count and saves, refusing when nothing is left so the count cannot drop below
// zero here. Unlike in AddItemCount, a return of 0 can come with a non-null out pointer: the item
// exists but is used up.
int PlayerInventory::UseItem(const TypeId& id, InventoryItem** out)
{
    InventoryItem* item = FindItem(id);
    if (out)
        *out = item;
    if (!item || item->GetItemCount() < 1)
        return 0;
    item->DecrementCount();
    SaveActiveInventory();
    return 1;
}

int PlayerInventory::SetItemCount(const TypeId& id, int32_t n, InventoryItem** out, bool resetPurchaseTime)
{
    InventoryItem* item = FindItem(id);
    if (out)
        *out = item;
    if (!item)
        return 0;
    item->SetCount(n, false, resetPurchaseTime);
    SaveActiveInventory();
    return 1;
}

// -- Currencies ------------------------------------------------------------------------

void PlayerInventory::ChangeBalance(int category, const TypeName& name, int32_t newBalance, const char* hudMessage,
                                    bool sound)
{
    // The currency item is created with a count of 0 when it is missing, so a first payment needs
    // no setup. Nothing in this method saves; a caller that wants the new balance stored must do
    // so itself, as BuyInCategory does after paying.
    InventoryItem* item = FindOrCreateItemAt(category, name.id, name.name.CStr(), 0, false);
    if (!item)
        return;
    item->SetCount(newBalance, true, true);
    // Any category other than the coin one is shown on the premium currency counter, so only the
    // two currency categories should be passed.
    if (category == kCategoryCoin)
        ShowPlayerHUDCoins(newBalance, sound);
    else
        ShowPlayerHUDPremiumCurrency(newBalance);
    SendInventoryHUDMessage(hudMessage);
}

// Sums in 64 bits and then clamps, so 2147483600 held plus 100 ends at 2147483647 instead of
// wrapping to a negative balance. A source outside the table still pays out; it is just not added
// to an earned total.
void PlayerInventory::AddCoins(int32_t n, int source)
{
    const TypeName& coin = GetInventoryItemNames().coin;
    const int64_t balance = int64_t(CountOf(FindItem(coin.id))) + n;
    if (source >= 0 && source < kEarningSourceCount)
        m_Earned[source] = int32_t(std::min<int64_t>(int64_t(m_Earned[source]) + n, INT32_MAX));
    ChangeBalance(kCategoryCoin, coin, int32_t(std::min<int64_t>(std::max<int64_t>(balance, INT32_MIN), INT32_MAX)),
                  "ResetCoins", true);
}

// Works like AddCoins, with the same m_Earned array behind it. The source is not checked against
// the currency, so the caller must pass one of the premium indexes or the amount is added to a
// coin total.
void PlayerInventory::AddPremiumCurrency(int32_t n, int source)
{
    const TypeName& premium = GetInventoryItemNames().premiumCurrency;
    const int64_t balance = int64_t(CountOf(FindItem(premium.id))) + n;
    if (source >= 0 && source < kEarningSourceCount)
        m_Earned[source] = int32_t(std::min<int64_t>(int64_t(m_Earned[source]) + n, INT32_MAX));
    ChangeBalance(kCategoryPremium, premium,
                  int32_t(std::min<int64_t>(std::max<int64_t>(balance, INT32_MIN), INT32_MAX)),
                  "ResetPremiumCurrency", false);
}

// Stops at zero instead of refusing: spending 50 from 30 leaves 0. Callers that must not sell
// below the price compare the balance first, as BuyInCategory and FinishImportNow do. The earned
// totals stay as they are, since they count income and not what is left.
void PlayerInventory::SpendCoins(int32_t n)
{
    const TypeName& coin = GetInventoryItemNames().coin;
    const int64_t balance = int64_t(CountOf(FindItem(coin.id))) - n;
    ChangeBalance(kCategoryCoin, coin, int32_t(std::min<int64_t>(std::max<int64_t>(balance, 0), INT32_MAX)),
                  "ResetCoins", true);
}

void PlayerInventory::SpendPremiumCurrency(int32_t n)
{
    const TypeName& premium = GetInventoryItemNames().premiumCurrency;
    const int64_t balance = int64_t(CountOf(FindItem(premium.id))) - n;
    ChangeBalance(kCategoryPremium, premium, int32_t(std::min<int64_t>(std::max<int64_t>(balance, 0), INT32_MAX)),
                  "ResetPremiumCurrency", true);
}

int32_t PlayerInventory::GetCoins() const { return CountOf(FindItem(GetInventoryItemNames().coin.id)); }

int32_t PlayerInventory::GetPremiumCurrency() const
{
    return CountOf(FindItem(GetInventoryItemNames().premiumCurrency.id));
}

const char* PlayerInventory::BalanceLabel(int32_t balance) const
{
    // lower_bound gives the first upper bound that is not less than the balance: 75 and 100 both
    // reach key 100, "51-100", while 101 reaches 200, "101-200". A negative balance lands on "0",
    // and one above the last bound takes the default label. Float holds whole numbers of this size
    // exactly, so the edges do not shift.
    std::map<float, std::string>::const_iterator found = m_CoinLabels.lower_bound(float(balance));
    return found == m_CoinLabels.end() ? m_DefaultCoinLabel.c_str() : found->second.c_str();
}

const char* PlayerInventory::GetCoinBalanceLabel() const
{
    return BalanceLabel(GetCoins());
}

const char* PlayerInventory::GetPremiumCurrencyBalanceLabel() const
{
    return BalanceLabel(GetPremiumCurrency());
}

// -- Buying ----------------------------------------------------------------------------

int PlayerInventory::BuyInCategory(int index, ShopItem* shopItem, const char* location, bool premium, bool rental)
{
    // Works out quantity and price, checks the payer's balance, adds the item, takes the money,
    // then saves. The steps that can refuse come before the first count change, so a return of 0
    // has charged nothing.
    if (!shopItem)
        return 0;
    int32_t quantity, price;
    if (rental)
    {
        quantity = shopItem->m_RentalUsageAmount;
        price = premium ? shopItem->m_RentalPremiumCost : shopItem->m_RentalCost;
    }
    else
    {
        quantity = shopItem->m_PackQuantity;
        price = int32_t(premium ? shopItem->m_PremiumCost : shopItem->m_Cost);
    }
    // The active inventory pays even when the item goes into this one. Only when there is no
    // active inventory does this one pay for itself.
    PlayerInventory* active = GetGame() ? GetGame()->GetActiveInventory() : nullptr;
    PlayerInventory* payer = active ? active : this;
    const int32_t balance = premium ? payer->GetPremiumCurrency() : payer->GetCoins();
    // A balance equal to the price is enough. The check stands before FindOrCreateItem so that a
    // refused purchase does not leave an empty item behind.
    if (balance < price || index < 0 || index >= kCategoryCount)
        return 0;

    InventoryItem* item = m_Categories[index].FindOrCreateItem(shopItem->GetNameId(), shopItem->GetItemName(), 0,
                                                               rental);
    if (!item)
        return 0;
    // Buying outright something held as a rental turns it into a owned item. UpdateItems then no
    // longer sees it as a spent rental when its count reaches zero.
    if (!rental)
        item->SetRented(false);
    item->AddCount(quantity, true);
    ShowPlayerHUDPurchase(item, quantity);
    if (premium)
        payer->SpendPremiumCurrency(price);
    else
        payer->SpendCoins(price);
    // Saved once both the item and the payment are in place, so the stored game does not have one
    // without the other.
    SaveActiveInventory();
    RecordShopEvent(shopItem, location, item->IsImporting(), false);
    // Themes are recognised by category name id. The save above ran before the level was unlocked,
    // so a second save is needed to store the unlock.
    if (m_Categories[index].GetCategoryName().id == m_Categories[kCategoryThemes].GetCategoryName().id)
    {
        UnlockThemeLevelList(shopItem->GetItemName());
        if (cGameBase* game = GetGame())
            game->SaveGame();
    }
    return 1;
}

int PlayerInventory::BuyItem(int index, ShopItem* shopItem, const char* location, bool premium, bool rental)
{
    return BuyInCategory(index, shopItem, location, premium, rental);
}

// Turns a category id into its index and goes through the same purchase path as BuyItem. An id
// that matches no category returns 0 and charges nothing.
int PlayerInventory::BuyItemInCategory(const TypeId& category, ShopItem* shopItem, const char* location,
                                       bool premium, bool rental)
{
    for (int i = 0; i < kCategoryCount; ++i)
        if (m_Categories[i].GetCategoryName().id == category)
            return BuyInCategory(i, shopItem, location, premium, rental);
    return 0;
}

// Ends a running import early for a price. Here the balance checked and charged is this
// inventory's own, unlike in BuyInCategory, where the active inventory pays.
int PlayerInventory::FinishImportNow(ShopItem* shopItem, const char* location, bool premium)
{
    if (!shopItem)
        return 0;
    const int32_t price = premium ? shopItem->m_ImportPremiumCost : shopItem->m_ImportCost;
    const int32_t balance = premium ? GetPremiumCurrency() : GetCoins();
    if (balance < price)
        return 0;
    InventoryItem* item = FindItem(shopItem->GetNameId());
    // Paying for an import that is not running would buy nothing.
    if (!item || !item->IsImporting())
        return 0;
    // The importing mark is cleared before the finish call, so whatever that call does sees an
    // item that is no longer importing. Payment and save follow.
    item->SetImporting(false);
    item->OnImportFinished();
    if (premium)
        SpendPremiumCurrency(price);
    else
        SpendCoins(price);
    SaveActiveInventory();
    RecordShopEvent(shopItem, location, false, true);
    return 1;
}

// -- Lives and energy ------------------------------------------------------------------

int32_t PlayerInventory::GetLifeCount() const { return CountOf(FindItem(GetInventoryItemNames().life.id)); }

void PlayerInventory::UseLife()
{
    InventoryItem* item = nullptr;
    if (UseItem(GetInventoryItemNames().life.id, &item))
        OnlineServicesLog("Lives : Decremented %d remaining", item->GetItemCount());
}

int32_t PlayerInventory::GetEnergyRefills() const
{
    return CountOf(FindItem(GetInventoryItemNames().energyRefill.id));
}

int32_t PlayerInventory::GetMaxEnergyRefills() const
{
    // The limit comes from the refill's shop item. Without the item or its shop item it reads 0,
    // and that is then the count RefillEnergy sets.
    InventoryItem* item = FindItem(GetInventoryItemNames().energyRefill.id);
    ShopItem* shopItem = item ? item->GetShopItem() : nullptr;
    return shopItem ? shopItem->m_PlayerHoldCount : 0;
}

void PlayerInventory::UseEnergyRefill()
{
    InventoryItem* item = nullptr;
    if (!UseItem(GetInventoryItemNames().energyRefill.id, &item))
        return;
    ShopItem* shopItem = item->GetShopItem();
    // True only when the refills were full before this use. With a hold count of 5, the first use
    // leaves 4 and 4 + 1 matches, so the time is set to now and the notification scheduled; the
    // next leaves 3, and the time already running is kept. The sum is in 64 bits so that adding 1
    // cannot overflow.
    if (shopItem && int64_t(shopItem->m_PlayerHoldCount) == int64_t(item->GetItemCount()) + 1)
    {
        item->SetPurchaseTime(GetInventoryNow());
        if (cGameBase* game = GetGame())
            game->ScheduleEnergyNotification(item);
        // UseItem has already saved the lower count, but before the purchase time was changed, so
        // the new time needs a save of its own.
        SaveActiveInventory();
    }
    SendInventoryHUDMessage("ResetEnergyRefill");
    OnlineServicesLog("Energy Refill : Decremented %d remaining", item->GetItemCount());
}

void PlayerInventory::SetEnergyRefills(int32_t n, bool resetPurchaseTime)
{
    const TypeName& name = GetInventoryItemNames().energyRefill;
    // SetItemCount only changes items that exist, so the refill item is created first for a player
    // who has none yet.
    FindOrCreateItemAt(kCategoryEnergy, name.id, name.name.CStr(), 0, false);
    SetItemCount(name.id, n, nullptr, resetPurchaseTime);
    OnlineServicesLog("Energy Refills : Set to %d", n);
}

void PlayerInventory::RefillEnergy() { SetEnergyRefills(GetMaxEnergyRefills(), true); }

int32_t PlayerInventory::GetMaxHealth() const
{
    // Heart slots times health per slot, plus the extra points: 3 slots at 20 with 10 extra give
    // 70. The first factor is widened so that the product cannot overflow before the cap is
    // applied.
    const int64_t health = int64_t(CountOf(FindItem(GetInventoryItemNames().heartSlot.id))) * GetHealthPerHeartSlot() +
                           m_AdditionalHealthPoints;
    return int32_t(std::min<int64_t>(health, INT32_MAX));
}

// -- Experience ------------------------------------------------------------------------

void PlayerInventory::AddXP(int32_t points, bool updateHUD)
{
    cGameBase* game = GetGame();
    // Without a game object a level costs 100 points. A need of zero or less is turned away below,
    // because the division and remainder would fail on zero.
    const int32_t need = game ? game->GetXpForLevel(m_XPLevel) : 100;
    if (need <= 0)
    {
        KestLog(3, "ERROR: Experience needed for level %d is %d; no level gained", int(m_XPLevel), int(need));
        return;
    }
    // One call can gain several levels, each at the need of the level the player had on entry.
    // With a need of 100 and 70 points held, adding 250 makes 320: three levels gained and 20
    // points kept.
    const int64_t total = int64_t(m_XPPoints) + points;
    const int64_t levels = total / need;
    m_XPPoints = int32_t(total % need);
    m_XPLevel = int32_t(std::min<int64_t>(std::max<int64_t>(int64_t(m_XPLevel) + levels, 0), INT32_MAX));
    if (updateHUD)
        ShowPlayerHUDXPLevel(m_XPLevel);
}

float PlayerInventory::GetXPPercent() const
{
    cGameBase* game = GetGame();
    const int32_t need = game ? game->GetXpForLevel(m_XPLevel) : 100;
    return need > 0 ? float(m_XPPoints) / float(need) * 100.0f : 0.0f;
}

// -- Names -----------------------------------------------------------------------------

void PlayerInventory::SetPlayerName(const char* text)
{
    // Compares pointers, not letters: VisitProperties passes this string's own buffer, and
    // assigning a string from itself is avoided. The id is worked out again in either case.
    if (text != m_PlayerName.CStr())
        m_PlayerName.Assign(text);
    m_PlayerNameId = TypeName(m_PlayerName.CStr());
    // While this thread reads a detached inventory, only the name and its id change; the game's
    // control methods are left as they are.
    if (DetachedInventoryRead::IsActive())
        return;
    if (cGameBase* game = GetGame())
        game->RebuildControlMethods();
}

void PlayerInventory::SetVehicleName(const char* text)
{
    if (text != m_VehicleName.CStr())
        m_VehicleName.Assign(text);
    m_VehicleNameId = TypeName(m_VehicleName.CStr());
}

const char* PlayerInventory::GetAnalyticsPlayerName() const
{
    return m_AnalyticsName.empty() ? m_PlayerName.CStr() : m_AnalyticsName.c_str();
}

// -- Weapons and upkeep ----------------------------------------------------------------

InventoryItemWeapon* PlayerInventory::GetWeaponInSlot(int32_t slot) const
{
    // Returns the first match in list order and passes over entries that are not weapons. Asked
    // for kWeaponSlotNone, it returns the first weapon that is in no hand slot.
    for (InventoryItem* item : m_Categories[kCategoryWeapons].GetItemList())
    {
        InventoryItemWeapon* weapon = NodeCast<InventoryItemWeapon>(item);
        if (weapon && weapon->GetEquippedSlot() == slot)
            return weapon;
    }
    return nullptr;
}

int PlayerInventory::GetWeaponCount() const { return int(m_Categories[kCategoryWeapons].GetItemList().size()); }

// Releases the weapon's scene graph and stops its weapon object. It does not itself write the
// item's equipped slot number; an empty slot is simply ignored.
void PlayerInventory::UnequipSlot(int32_t slot)
{
    InventoryItemWeapon* weapon = GetWeaponInSlot(slot);
    if (!weapon)
        return;
    GetInventoryWeaponCatalogue()->ReleaseWeaponSceneGraph(weapon->GetNameId().code);
    weapon->GetWeaponObject().Stop();
}

// A strict "less than" on the shop price, as std::sort requires: items of equal price compare as
// false both ways round.
bool PlayerInventory::ComparePrice(InventoryItem* a, InventoryItem* b)
{
    const ShopItem* shopA = a ? a->GetShopItem() : nullptr;
    const ShopItem* shopB = b ? b->GetShopItem() : nullptr;
    return GetShopItemPrice(shopA) < GetShopItemPrice(shopB);
}

// Remembers by id, not by pointer, which weapon a rental pushed out of a slot, so the note stays
// harmless if that item is removed. A null holder clears the note. UpdateItems uses it when the
// rental is spent.
void PlayerInventory::NoteSlotHolderBeforeRental(int32_t slot, InventoryItemWeapon* holder)
{
    if (holder)
        m_SlotHoldersBeforeRental[slot] = holder->GetNameId();
    else
        m_SlotHoldersBeforeRental.erase(slot);
}

void PlayerInventory::VisitSlotHoldersBeforeRental(PropertyVisitor* visitor)
{
    // One text attribute a hand slot ("SlotHolderBeforeRental1" to 4), the weapon's item name,
    // written only for a slot a rental holds now: a save without a rental under way is written
    // as before, and one from before reads as no weapon waiting.
    static const char* const kNames[] = {"SlotHolderBeforeRental1", "SlotHolderBeforeRental2",
                                         "SlotHolderBeforeRental3", "SlotHolderBeforeRental4"};
    static const TypeId kIds[] = {TypeId('s', 'h', 'r', '1'), TypeId('s', 'h', 'r', '2'), TypeId('s', 'h', 'r', '3'),
                                  TypeId('s', 'h', 'r', '4')};
    // The binary node files keep their properties by place, not by name: they carry no note.
    if (visitor->IsReadingBinary())
        return;
    // The four hand slot constants must be consecutive, since the distance from the first one
    // indexes both tables. A further slot would need an entry in each.
    for (int32_t slot = kWeaponSlotRightPrimary; slot <= kWeaponSlotLeftSecondary; ++slot)
    {
        const int index = slot - kWeaponSlotRightPrimary;
        KestString name;
        // Reading stores only the id made from the name. The weapon cannot be looked up yet,
        // because VisitProperties reads the categories after this call. An empty name clears an
        // older note.
        if (visitor->IsReading())
        {
            visitor->VisitString(&kIds[index], kNames[index], kNames[index], &name);
            if (name.CStr() && name.CStr()[0])
                m_SlotHoldersBeforeRental[slot] = TypeName(name.CStr()).id;
            else
                m_SlotHoldersBeforeRental.erase(slot);
            continue;
        }
        auto noted = m_SlotHoldersBeforeRental.find(slot);
        // The saved text is the weapon's name, found through its item. A note whose weapon has
        // left the category or has no name is not written.
        InventoryItem* holder =
            noted != m_SlotHoldersBeforeRental.end() ? m_Categories[kCategoryWeapons].FindItem(noted->second) : nullptr;
        if (!holder || !holder->GetItemNameText() || !holder->GetItemNameText()[0])
            continue;
        name.Assign(holder->GetItemNameText());
        visitor->VisitString(&kIds[index], kNames[index], kNames[index], &name);
    }
}

// Removes spent rentals, hands their slots to owned weapons, then makes sure each weapon group has
// a first choice. The slots must be collected before the removal, since afterwards the items that
// held them are gone.
void PlayerInventory::UpdateItems()
{
    // The hand slots a spent rental held: they do not stay empty once it is gone.
    std::vector<int32_t> freedSlots;
    for (InventoryItem* item : m_Categories[kCategoryWeapons].GetItemList())
    {
        InventoryItemWeapon* weapon = NodeCast<InventoryItemWeapon>(item);
        if (weapon && weapon->IsRented() && weapon->GetItemCount() == 0 &&
            weapon->GetEquippedSlot() != kWeaponSlotNone)
            freedSlots.push_back(weapon->GetEquippedSlot());
    }
    for (int i = 0; i < kCategoryCount; ++i)
        m_Categories[i].RemoveExpiredRentals();
    for (int32_t slot : freedSlots)
    {
        // Something else may hold the slot by now, for instance when two spent rentals had noted
        // the same slot and the first pass filled it.
        if (GetWeaponInSlot(slot))
            continue;
        // The weapon that held the slot before the rental, else the first weapon the player
        // owns outright that holds no slot.
        auto free = [](InventoryItemWeapon* weapon) {
            return weapon && !weapon->IsRented() && weapon->GetItemCount() > 0 && !weapon->IsImporting() &&
                   weapon->GetEquippedSlot() == kWeaponSlotNone;
        };
        InventoryItemWeapon* holder = nullptr;
        auto noted = m_SlotHoldersBeforeRental.find(slot);
        if (noted != m_SlotHoldersBeforeRental.end())
        {
            holder = NodeCast<InventoryItemWeapon>(m_Categories[kCategoryWeapons].FindItem(noted->second));
            if (!free(holder))
                holder = nullptr;
            // The note is used up whether or not its weapon could take the slot, so a later rental
            // does not restore an outdated holder.
            m_SlotHoldersBeforeRental.erase(noted);
        }
        for (InventoryItem* item : m_Categories[kCategoryWeapons].GetItemList())
        {
            // A usable noted weapon is kept and ends the search at once. If no weapon is free at
            // all, the slot stays empty.
            if (holder)
                break;
            InventoryItemWeapon* weapon = NodeCast<InventoryItemWeapon>(item);
            if (free(weapon))
                holder = weapon;
        }
        if (holder)
            holder->SetEquippedSlot(slot);
    }

    // One list for each weapon category from 0 to 5. Weapons without weapon info or with a
    // category outside that range take no part in the first choice.
    std::vector<InventoryItemWeapon*> groups[6];
    for (InventoryItem* item : m_Categories[kCategoryWeapons].GetItemList())
    {
        InventoryItemWeapon* weapon = NodeCast<InventoryItemWeapon>(item);
        WeaponInfo* info = weapon ? weapon->GetWeaponInfo() : nullptr;
        if (info && info->m_Category >= 0 && info->m_Category < 6)
            groups[info->m_Category].push_back(weapon);
    }
    for (std::vector<InventoryItemWeapon*>& group : groups)
    {
        if (group.empty())
            continue;
        // Sorted by rising price, so the back of the list is the dearest: of 100, 300 and 200, the
        // weapon at 300 becomes first choice. That happens only when no weapon in the group is
        // marked already, so an existing choice is kept.
        std::sort(group.begin(), group.end(),
                  [](InventoryItemWeapon* a, InventoryItemWeapon* b) { return ComparePrice(a, b); });
        bool hasFirst = false;
        for (InventoryItemWeapon* weapon : group)
            hasFirst = hasFirst || weapon->IsFirstChoice();
        if (!hasFirst)
            group.back()->SetFirstChoice(true);
    }
    SaveActiveInventory();
}

// Each observer is a function paired with the value it was registered with, which is handed back
// as its first argument.
void PlayerInventory::NotifyCountChanged(InventoryItem* item, int32_t oldCount, int32_t newCount)
{
    for (const auto& observer : m_CountObservers)
        observer.first(observer.second, item, oldCount, newCount);
}

void PlayerInventory::ReleaseItemTimers()
{
    for (int i = 0; i < kCategoryCount; ++i)
        m_Categories[i].ReleaseItemTimers();
}

// ---------------------------------------------------------------------------
// The game object's part in the inventory's life
// ---------------------------------------------------------------------------

void cGameBase::InitInventoryCategories(PlayerInventory* inventory)
{
    // Besides the name, each category gets the type text of its items. The weapon category has its
    // own, and GetWeaponInSlot and UpdateItems cast its entries to that type. The inventory
    // pointer is used unchecked, so it must not be null.
    for (int i = 0; i < PlayerInventory::kCategoryCount; ++i)
    {
        InventoryCategory* category = inventory->GetCategory(i);
        category->SetName(kCategoryNames[i]);
        category->SetTypeText(i == PlayerInventory::kCategoryWeapons ? "InventoryItemWeapon" : "InventoryItem");
    }
}

void cGameBase::ResetLives(PlayerInventory* inventory)
{
    const TypeName& life = GetInventoryItemNames().life;
    // The life item is created first because SetItemCount does not create one. The count is then
    // set to the starting lives whatever it was before, with the purchase time reset.
    inventory->FindOrCreateItemAt(PlayerInventory::kCategoryLife, life.id, life.name.CStr(), 0, false);
    InventoryItem* item = nullptr;
    inventory->SetItemCount(life.id, inventory->GetStartingLives(), &item, true);
    OnlineServicesLog("Lives : Set to %d", CountOf(item));
}
