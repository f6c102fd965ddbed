/*
 * Fills the boxes of the weapon screens from two sources: the player's inventory item, which knows
 * its slot and upgrade levels, and the catalogue entry under the same name id, which supplies
 * name, icon, cost and stat figures. The finders go from screen slot to item to entry and answer
 * null when a link is absent. Both panels look up their child nodes by four-letter ids, write
 * texts into them and switch between alternatives by playing one node and pausing the other. Setup
 * has to be called again after a change of weapon, since HandleMessage does not call it.
 */
#include "KestGame/Objects/WeaponPanels/WeaponPanels.h"

#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Misc/KestNodeIO.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/Shop/Shop.h"
#include "KestGame/Systems/WeaponSystem.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
const TypeId kAny;
const TypeId kTimeMessage('t', 'i', 'm', 'e');

// The first four characters make the id, so a name needs at least four. A null parent gives null,
// which lets calls be nested without a test at each level.
KestSceneNode* Child(KestSceneNode* parent, const char* name)
{
    return parent ? parent->FindChild(TypeId(name[0], name[1], name[2], name[3]), 0, kAny) : nullptr;
}

void PlayOrPause(KestSceneNode* node, bool play)
{
    if (!node)
        return;
    if (play)
        node->Play();
    else
        node->Pause();
}

// Measures the first print command only and applies the node's X scale: a width of 50 at scale 2
// counts as 100. A node that is not text, or has nothing to print, counts as 0.
float TextWidth(KestSceneNode* node)
{
    KestFontHandleBase* text = KestFontHandleBase::AsTextNode(node);
    if (!text || text->GetNumPrintCommands() == 0)
        return 0.0f;
    const TextPrintCommand* command = text->GetPrintCommand(0);
    return float(text->GetTextWidth(command->text, command->length)) * node->GetScale()[0];
}

PlayerInventory* ActiveInventory()
{
    cGameBase* game = GetGame();
    return game ? game->GetActiveInventory() : nullptr;
}
}  // namespace

// ---------------------------------------------------------------------------
// Finders
// ---------------------------------------------------------------------------

InventoryItemWeapon* FindPlayerWeaponForSlot(int slot)
{
    // Other slots are turned away here because the choice below would take any value but 0, such
    // as 2, for the secondary slot.
    if (slot != 0 && slot != 1)
        return nullptr;
    PlayerInventory* inventory = ActiveInventory();
    InventoryCategory* category = inventory ? inventory->GetCategory(PlayerInventory::kCategoryWeapons) : nullptr;
    if (!category)
        return nullptr;
    const int32_t wanted = slot == 0 ? kWeaponSlotRightPrimary : kWeaponSlotRightSecondary;
    for (InventoryItem* item : category->GetItemList())
    {
        // Items of another type cast to null and are skipped; the first weapon in the wanted slot
        // wins.
        InventoryItemWeapon* weapon = NodeCast<InventoryItemWeapon>(item);
        if (weapon && weapon->GetEquippedSlot() == wanted)
            return weapon;
    }
    return nullptr;
}

WeaponInfo* FindWeaponInfoByName(const TypeId& name)
{
    return GetInventoryWeaponCatalogue()->FindWeaponInfo(name.code);
}

// The item's name id is the key into the catalogue, so a weapon that is carried but not catalogued
// gives null, just as an empty slot does.
WeaponInfo* GetPlayerWeaponHandleForSlot(int slot)
{
    InventoryItemWeapon* item = FindPlayerWeaponForSlot(slot);
    return item ? FindWeaponInfoByName(item->GetNameId()) : nullptr;
}

InventoryItemWeapon* FindPlayerWeaponByName(const TypeId& name)
{
    PlayerInventory* inventory = ActiveInventory();
    InventoryCategory* category = inventory ? inventory->GetCategory(PlayerInventory::kCategoryWeapons) : nullptr;
    return category ? NodeCast<InventoryItemWeapon>(category->FindItem(name)) : nullptr;
}

// The record is reset before any lookup, so a failed one leaves defaults and not the values of an
// earlier call. It is filled only when the slot has both an item and a catalogue entry.
void GetPlayerWeaponUpgradeInfo(UpgradeDisplayInfo* out, int slot, int stat)
{
    *out = UpgradeDisplayInfo();
    InventoryItemWeapon* item = FindPlayerWeaponForSlot(slot);
    if (item && GetPlayerWeaponHandleForSlot(slot))
        item->GetUpgradeInfo(stat, out);
}

void FormatGroupedInteger(int64_t value, char* out, size_t size)
{
    char digits[32];
    const bool negative = value < 0;
    // The lowest int64_t has no positive counterpart, so one is added before negating and given
    // back after the change to unsigned: -5 becomes -4, then 4, then 5.
    const uint64_t magnitude = negative ? uint64_t(-(value + 1)) + 1 : uint64_t(value);
    const int n = snprintf(digits, sizeof(digits), "%llu", static_cast<unsigned long long>(magnitude));
    char grouped[48];
    size_t length = 0;
    if (negative)
        grouped[length++] = '-';
    for (int i = 0; i < n; ++i)
    {
        // A comma goes before a digit when the digits left, this one included, are a multiple of
        // three. For 1234567, n is 7 and commas fall at i = 1 and i = 4, giving 1,234,567; i > 0
        // keeps 123 from starting with one.
        if (i > 0 && (n - i) % 3 == 0)
            grouped[length++] = ',';
        grouped[length++] = digits[i];
    }
    grouped[length] = 0;
    // The longest result, 19 digits with six commas and a sign, fits the local buffer; a smaller
    // caller's buffer gets a cut but terminated text.
    snprintf(out, size, "%s", grouped);
}

// ---------------------------------------------------------------------------
// WeaponSlotPanel
// ---------------------------------------------------------------------------

int WeaponSlotPanel::HandleMessage(const TypeId* sender, const TypeId* message)
{
    // The scene node sees each message first and its answer is dropped: the result depends only on
    // whether the message is 'time'.
    KestSceneNode::HandleMessage(sender, message);
    return message && *message == kTimeMessage ? 1 : 0;
}

void WeaponSlotPanel::Setup(WeaponInfo* info, InventoryItemWeapon* item, int mode, const char* slotName)
{
    m_Graphic = Child(this, "grap");
    m_NameText = Child(this, "name");
    KestSceneNode* equip = Child(this, "equi");
    m_EquipButton = Child(equip, "equi");
    m_EquipText = Child(equip, "text");

    Shop* shop = GetGameShop();
    // Stays null without a shop, an entry or a category name; an owned weapon then gets the equip
    // button.
    InventoryItemWeapon* first =
        shop && info && info->GetCategoryName() ? shop->FindFirstChoiceWeapon(info->GetCategoryName()) : nullptr;
    // The missing item has to be handled first: compared with a null first choice it would count
    // as equal and play the equipped text.
    if (!item || item->IsImporting())
    {
        PlayOrPause(m_EquipButton.Get(), false);
        PlayOrPause(m_EquipText.Get(), false);
    }
    else if (item == first)
    {
        PlayOrPause(m_EquipButton.Get(), false);
        PlayOrPause(m_EquipText.Get(), true);
    }
    else
    {
        PlayOrPause(m_EquipButton.Get(), true);
        PlayOrPause(m_EquipText.Get(), false);
    }

    if (info)
    {
        // The name goes through "%s" so that a percent sign in it is not read as a format.
        KestFontHandleBase::SetText(m_NameText.Get(), "%s", info->m_Name.c_str());
        if (KestSceneNode* graphic = m_Graphic.Get())
        {
            // The old picture is removed before the new one is read into the same node, so
            // repeated calls do not pile up icons. An empty path leaves the box empty.
            graphic->RemoveAllChildren();
            if (!info->m_IconSceneGraphPath.empty())
            {
                XmlNodeReader reader;
                reader.ReadFile(info->m_IconSceneGraphPath.c_str(), graphic, nullptr);
                // A node file's nodes arrive stopped: the picture plays when its box does.
                if (graphic->GetState() == kSceneNodePlaying)
                    graphic->Play();
            }
            graphic->UpdateDepthSort();
        }
    }

    // A null name, or any text other than exactly "PRIMARY", marks the secondary slot.
    const bool primary = slotName && std::strcmp(slotName, "PRIMARY") == 0;
    KestSceneNode* location = Child(this, "loca");
    KestSceneNode* prim = Child(location, "prim");
    KestSceneNode* seco = Child(location, "seco");
    PlayOrPause(Child(prim, "ssel"), primary);
    PlayOrPause(Child(prim, "sidl"), !primary);
    PlayOrPause(Child(seco, "sidl"), primary);
    PlayOrPause(Child(seco, "ssel"), !primary);

    static const char* const kActions[kActionCount] = {nullptr, "swap", "supg", "upgr", "epup", "epri",
                                                       "esec",  "eeit", "purc", "stpr", "stse"};
    // Starts at 1 because entry 0 has no name and Child would read through the null pointer. The
    // position in the table is the mode number, so its order must match what callers pass as mode.
    for (int i = 1; i < kActionCount; ++i)
        m_Actions[i] = Child(this, kActions[i]);
    m_PriceText = Child(Child(Child(this, "purc"), "purc"), "cost");
    // Without a weapon there is no price to show: the text stays as it is.
    if (m_PriceText && info)
    {
        char price[48];
        FormatGroupedInteger(info->m_Cost, price, sizeof(price));
        KestFontHandleBase::SetText(m_PriceText.Get(), "%s", price);
    }
    // At most one action plays: mode 4 plays "epup" and pauses the rest. Mode 0 pauses them all,
    // since m_Actions[0] is never set and PlayOrPause ignores null.
    for (int i = 0; i < kActionCount; ++i)
        PlayOrPause(m_Actions[i].Get(), i == mode);
}

// ---------------------------------------------------------------------------
// WeaponStatsPanel
// ---------------------------------------------------------------------------

int WeaponStatsPanel::HandleMessage(const TypeId* sender, const TypeId* message)
{
    KestSceneNode::HandleMessage(sender, message);
    return message && *message == kTimeMessage ? 1 : 0;
}

void WeaponStatsPanel::SetupForSlot(int slot)
{
    // An empty slot passes null for both, and SetupLine then returns at once, so the lines keep
    // what they showed before.
    Setup(GetPlayerWeaponHandleForSlot(slot), FindPlayerWeaponForSlot(slot), kWeaponUpgradeNone);
}

void WeaponStatsPanel::Setup(WeaponInfo* info, InventoryItemWeapon* item, int highlighted)
{
    m_Info = Child(this, "uinf");
    KestSceneNode* grid = m_Info.Get();
    if (!grid)
        return;
    // The index doubles as the stat number given to GetUpgradeInfo and to the switch in SetupLine,
    // so this order has to follow the kWeaponUpgrade constants.
    static const char* const kLines[kLineCount] = {"dama", "ammo", "rate", "relo"};
    for (int stat = 0; stat < kLineCount; ++stat)
        SetupLine(grid->FindChild(TypeId(kLines[stat][0], kLines[stat][1], kLines[stat][2], kLines[stat][3]), 1, kAny),
                  stat, info, item, stat == highlighted);
}

void WeaponStatsPanel::SetupLine(KestSceneNode* node, int stat, WeaponInfo* info, InventoryItemWeapon* item,
                                 bool highlighted)
{
    if (!info || !node)
        return;
    UpgradeDisplayInfo upgrade;
    if (item)
        item->GetUpgradeInfo(stat, &upgrade);

    KestSceneNode* upgradeText = Child(node, "upgr");
    KestSceneNode* value = Child(node, "valu");
    KestSceneNode* maxValue = Child(node, "mval");
    KestSceneNode* frame = Child(node, "fram");
    KestSceneNode* frameSelected = Child(node, "fsel");
    // The two frames are opposites: the plain one plays while the line is not highlighted, the
    // other while it is. Play or Pause is sent only when the state has to change.
    if (frame && (frame->GetState() == kSceneNodePlaying) != !highlighted)
        PlayOrPause(frame, !highlighted);
    if (frameSelected && (frameSelected->GetState() == kSceneNodePlaying) != highlighted)
        PlayOrPause(frameSelected, highlighted);

    if (KestSceneNode* bar = Child(node, "ubar"))
    {
        int lit = 0;
        // Levels count from 0, hence the + 1: level 1 of 4 gives 2 / 4 * 6 = 3 lit sprites.
        // Fractions are dropped, so level 0 of 5 gives 1.2 and lights one. A negative level or a
        // count of 0 lights none.
        if (upgrade.level >= 0 && upgrade.levelCount > 0)
            lit = int(float(upgrade.level + 1) / float(upgrade.levelCount) * float(kBarSprites));
        for (int i = 0; i < kBarSprites; ++i)
        {
            const char name[5] = {'i', 'c', 'o', char('0' + i), 0};
            PlayOrPause(Child(bar, name), i < lit);
        }
    }
    // Cleared for every line, so that one losing its highlight does not keep the old gain.
    KestFontHandleBase::SetText(upgradeText, "%s", "");

    // Without an item, as for a weapon not yet owned, the figures are asked for at level -1.
    const int level = item ? item->GetEffectiveLevel(stat) : -1;
    char current[48], maximum[48];
    switch (stat)
    {
    case kWeaponUpgradeDamage:
        KestFontHandleBase::SetText(value, "%d/%d", int(info->GetDamageAmt(level)),
                                    int(info->GetFullyUpgradedDamageAmt()));
        break;
    case kWeaponUpgradeAmmo:
        KestFontHandleBase::SetText(value, "%d/%d", int(info->GetCartridgeSize(level)),
                                    int(info->GetFullyUpgradedCartridgeSize()));
        break;
    case kWeaponUpgradeFireRate:
        KestFontHandleBase::SetText(value, "%d/%d(RPM)", WeaponRoundsPerMinute(info->GetFireDelay(level)),
                                    WeaponRoundsPerMinute(info->GetFullyUpgradedFireDelay()));
        break;
    default:
        // Seconds are turned into whole milliseconds, rounded up: 1.2345 s shows as 1,235.
        FormatGroupedInteger(int64_t(std::ceil(info->GetCartridgeChangeTime(level) * 1000.0f)), current,
                             sizeof(current));
        FormatGroupedInteger(int64_t(std::ceil(info->GetFullyUpgradedCartridgeChangeTime() * 1000.0f)), maximum,
                             sizeof(maximum));
        KestFontHandleBase::SetText(value, "%s/%s(MS)", current, maximum);
        break;
    }

    if (highlighted && upgradeText && value && maxValue)
    {
        // The sign is written separately from the grouped magnitude; a gain of 0 shows as (+0).
        const int64_t gain = int64_t(upgrade.gain);
        char magnitude[48];
        FormatGroupedInteger(gain < 0 ? -gain : gain, magnitude, sizeof(magnitude));
        KestFontHandleBase::SetText(upgradeText, "(%c%s)", gain >= 0 ? '+' : '-', magnitude);
        float x, y, z;
        // The texts are laid out from right to left with maxValue as the fixed anchor. With it at
        // x = 200 and 30 wide, the gain goes to 169; if the gain is 40 wide, the value goes to
        // 128. The gain text must be set before this, because its width decides where the value
        // stands.
        maxValue->GetPosition(x, y, z);
        upgradeText->SetPosition(x - TextWidth(maxValue) - 1.0f, y);
        upgradeText->GetPosition(x, y, z);
        value->SetPosition(x - TextWidth(upgradeText) - 1.0f, y);
    }
    else if (value && maxValue)
    {
        // With no gain to show, the value moves up directly beside maxValue, closing the space a
        // highlighted line needs.
        float x, y, z;
        maxValue->GetPosition(x, y, z);
        value->SetPosition(x - TextWidth(maxValue) - 1.0f, y);
    }
}
