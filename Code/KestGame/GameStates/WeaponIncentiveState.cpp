#include "KestGame/GameStates/WeaponIncentiveState.h"

#include "KestEngine/Base/EngineCore.h"
#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Misc/KestMath.h"
#include "KestEngine/Base/Misc/KestNodeIO.h"
#include "KestGame/GameStates/GameStateEnvironment.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Manager/Shop/Shop.h"
#include "KestGame/Objects/Transition/PanelSizeTransitionNode.h"
#include "KestGame/Systems/WeaponSystem.h"

#include <cstdio>
#include <ctime>
#include <vector>

namespace
{
const TypeId kPage('p', 'a', 'g', 'e');
const TypeId kTitle('t', 'i', 't', 'l');
const TypeId kSubtitle('s', 't', 'i', 't');
const TypeId kFull('f', 'u', 'l', 'l');
const TypeId kGraphic('g', 'r', 'a', 'p');
const TypeId kWeaponGraphic('w', 'g', 'r', 'a');
const TypeId kWeaponBox('w', 'b', 'o', 'x');
const TypeId kNo('n', 'o', ' ', ' ');
const TypeId kGold('g', 'o', 'l', 'd');
const TypeId kCash('c', 'a', 's', 'h');
const TypeId kFontType('f', 'o', 'n', 't');
const char* const kLocation = "WeaponIncentiveState";

int EngineFrame()
{
    EngineCore* engine = GetEngine();
    return engine ? engine->GetFrameCount() : 0;
}

PlayerInventory* Inventory()
{
    cGameBase* game = GetGame();
    return game ? game->GetActiveInventory() : nullptr;
}

std::string ImportNotificationId(const ShopItem* item)
{
    return std::string("import.") + (item ? item->GetItemName() : "");
}

std::string UpgradeNotificationId(const ShopItem* weaponItem, const InventoryItemUpgrade* track)
{
    std::string id = "import.";
    if (weaponItem)
        id += std::string(weaponItem->GetItemName()) + ".";
    id += std::string(track->m_TrackName ? track->m_TrackName : "") + ".";
    const int index = track->m_bImporting && track->m_UpgradeIndex < 0 ? 0 : track->m_UpgradeIndex;
    return id + std::to_string(index);
}

void PlayNode(KestSceneNode* node, bool play)
{
    if (!node)
        return;
    if (play)
        node->Play();
    else
        node->Pause();
}
} // namespace

const TypeName& WeaponIncentiveState::StaticTypeName()
{
    static const TypeName s_Type("WeaponIncentiveState");
    return s_Type;
}

WeaponIncentiveState::WeaponIncentiveState()
    : GameState("WeaponIncentiveState"),
      m_Phase(0),
      m_Anchors(this, 0.3075f, 0.8f),
      m_WeaponInfo(nullptr),
      m_ChosenStat(kNoStat),
      m_bWeaponImportWatch(false),
      m_bUpgradeImportWatch(false),
      m_InputFrame(1),
      m_bDeactivated(false),
      m_bFirstShow(true)
{
}

int WeaponIncentiveState::Setup(const TypeName& weapon)
{
    m_Weapon = weapon;
    cGameBase* game = GetGame();
    m_Anchors.Load("UI/WeaponIncentiveState/", 0, game ? game->GetCamera(1) : nullptr, 0);
    BindNodes();
    Show();
    return 1;
}

void WeaponIncentiveState::BindNodes()
{
    KestSceneNode* middle = m_Anchors.FindAnchor(2, 1);
    KestSceneNode* page = middle ? middle->FindChild(kPage, 0, TypeId()) : nullptr;
    m_Page = page;
    if (!page)
        return;
    m_Title = static_cast<KestFontHandle*>(page->FindChild(kTitle, 0, kFontType));
    m_Subtitle = static_cast<KestFontHandle*>(page->FindChild(kSubtitle, 0, kFontType));
    m_Full = page->FindChild(kFull, 0, TypeId());
    m_Graphic = page->FindChild(kGraphic, 0, TypeId());
    m_WeaponGraphic = page->FindChild(kWeaponGraphic, 0, TypeId());
    m_WeaponBox = page->FindChild(kWeaponBox, 0, TypeId());
}

void WeaponIncentiveState::SetTitle(const char* text)
{
    m_TitleText = text ? text : "";
    if (KestFontHandle* title = m_Title.Get())
        KestFontHandleBase::SetText(title, "%s", m_TitleText.c_str());
}

void WeaponIncentiveState::SetSubtitle(const char* text)
{
    m_SubtitleText = text ? text : "";
    if (KestFontHandle* subtitle = m_Subtitle.Get())
        KestFontHandleBase::SetText(subtitle, "%s", m_SubtitleText.c_str());
}

void WeaponIncentiveState::ShowPricePanel(bool cashShown, int32_t cash, bool goldShown, int32_t gold, int kind,
                                          bool importing, float time, bool timeShown)
{
    ++m_Price.shows;
    m_Price.cashShown = cashShown;
    m_Price.cash = cash;
    m_Price.goldShown = goldShown;
    m_Price.gold = gold;
    m_Price.kind = kind;
    m_Price.importing = importing;
    m_Price.time = time;
    m_Price.timeShown = timeShown;
}

void WeaponIncentiveState::SetDeliveryTime(float seconds)
{
    m_Price.deliveryTime = seconds;
}

void WeaponIncentiveState::PushImportPopUp(InventoryItem* item, InventoryItemWeapon* weapon, int track)
{
    (void)item;
    (void)weapon;
    (void)track;
}

InventoryItemWeapon* WeaponIncentiveState::FindOwnedWeapon() const
{
    PlayerInventory* inventory = Inventory();
    InventoryCategory* weapons = inventory ? inventory->GetCategory(kWeaponsCategory) : nullptr;
    InventoryItem* item = weapons ? weapons->FindItem(m_Weapon.id) : nullptr;
    if (!item || *item->GetType() != *InventoryItemWeapon::StaticType())
        return nullptr;
    return static_cast<InventoryItemWeapon*>(item);
}

ShopItem* WeaponIncentiveState::FindShopItem() const
{
    cGameBase* game = GetGame();
    if (!game)
        return nullptr;
    for (int i = 0; i < 10; ++i)
    {
        ShopCategory* category = game->GetShop().GetCategory(i);
        if (ShopItem* item = category ? category->FindItem(m_Weapon.id, 1) : nullptr)
            return item;
    }
    return nullptr;
}

void WeaponIncentiveState::Show()
{
    m_Anchors.PlayAnchors();
    if (KestSceneNode* page = m_Page.Get())
    {
        if (page->GetType() && *page->GetType() == *PanelSizeTransitionNode::StaticType())
            static_cast<PanelSizeTransitionNode*>(page)->Start(0, 1);
    }
    if (KestSceneNode* graphic = m_Graphic.Get())
        graphic->RemoveAllChildren();
    if (KestSceneNode* graphic = m_WeaponGraphic.Get())
        graphic->RemoveAllChildren();
    PlayNode(m_Full.Get(), false);
    PlayNode(m_WeaponBox.Get(), false);

    InventoryWeaponCatalogue* catalogue = GetInventoryWeaponCatalogue();
    m_WeaponInfo = catalogue ? catalogue->FindWeaponInfo(m_Weapon.id.code) : nullptr;
    WeaponInfo* info = m_WeaponInfo;
    if (info && Inventory())
    {
        InventoryItemWeapon* weapon = FindOwnedWeapon();
        if (!weapon || weapon->IsRented() || weapon->IsImporting())
        {
            const bool importing = weapon && !weapon->IsRented() && weapon->IsImporting();
            if (importing)
                m_bWeaponImportWatch = true;
            SetSubtitle(importing ? "IMPORT IMMEDIATELY?" : "");
            if (KestSceneNode* graphic = m_WeaponGraphic.Get())
            {
                if (!info->m_IconSceneGraphPath.empty())
                {
                    XmlNodeReader reader;
                    reader.ReadFile(info->m_IconSceneGraphPath.c_str(), graphic, nullptr);
                    graphic->UpdateDepthSort();
                }
            }
            // The panel shows what the payment charges: the shop item's prices when there is one.
            int32_t cost = info->m_Cost;
            int32_t premiumCost = info->m_PremiumCost;
            int32_t importCost = info->m_ImportCost;
            int32_t importPremiumCost = info->m_ImportPremiumCost;
            float importTime = info->m_ImportTime;
            if (const ShopItem* item = FindShopItem())
            {
                cost = int32_t(item->m_Cost);
                premiumCost = int32_t(item->m_PremiumCost);
                importCost = item->m_ImportCost;
                importPremiumCost = item->m_ImportPremiumCost;
                importTime = item->m_ImportTime;
            }
            if (importing)
                ShowPricePanel(importCost > 0, importCost, importPremiumCost > 0, importPremiumCost, 2, true,
                               importTime, true);
            else
                ShowPricePanel(cost > 0, cost, premiumCost > 0, premiumCost, 0, false, importTime, importTime > 0.0f);
        }
        else if (!weapon->IsFullyUpgraded())
        {
            if (m_bFirstShow)
            {
                const int start = int(KestRandom::Next() % kStatCount);
                int stat = start;
                while (weapon->IsUpgradeMaxed(stat))
                {
                    stat = (stat + 1) % kStatCount;
                    if (stat == start)
                        break;
                }
                m_ChosenStat = stat;
                m_bFirstShow = false;
            }
            UpgradeDisplayInfo upgrade;
            weapon->GetUpgradeInfo(m_ChosenStat, &upgrade);
            const int level = upgrade.level + 1;
            const char* path = nullptr;
            const char* name = nullptr;
            if (level < upgrade.levelCount)
            {
                switch (m_ChosenStat)
                {
                case 0:
                    path = info->GetDamageAmtUpgradeSceneGraphPath(level);
                    name = info->GetDamageAmtUpgradeDisplayName(level);
                    break;
                case 1:
                    path = info->GetCartridgeSizeUpgradeSceneGraphPath(level);
                    name = info->GetCartridgeSizeUpgradeDisplayName(level);
                    break;
                case 2:
                    path = info->GetFireDelayUpgradeSceneGraphPath(level);
                    name = info->GetFireDelayUpgradeDisplayName(level);
                    break;
                case 3:
                    path = info->GetCartridgeChangeTimeUpgradeSceneGraphPath(level);
                    name = info->GetCartridgeChangeTimeUpgradeDisplayName(level);
                    break;
                default:
                    break;
                }
            }
            else
            {
                PlayNode(m_Full.Get(), true);
            }
            SetSubtitle(name ? name : "");
            if (path && path[0])
            {
                if (KestSceneNode* graphic = m_Graphic.Get())
                {
                    XmlNodeReader reader;
                    reader.ReadFile(path, graphic, nullptr);
                    graphic->UpdateDepthSort();
                }
            }
            const InventoryItemUpgrade* track = weapon->GetTrack(m_ChosenStat);
            if (track && track->m_bImporting)
            {
                SetTitle("IMPORT UPGRADE NOW");
                m_bUpgradeImportWatch = true;
                ShowPricePanel(upgrade.importCost > 0, upgrade.importCost, upgrade.importPremiumCost > 0,
                               upgrade.importPremiumCost, 2, true, upgrade.importTime, upgrade.importTime > 0.0f);
            }
            else if (level >= upgrade.levelCount)
            {
                ShowPricePanel(false, 0, false, 0, 0, false, 0.0f, false);
            }
            else
            {
                ShowPricePanel(upgrade.cost > 0, upgrade.cost, upgrade.premiumCost > 0, upgrade.premiumCost, 1, false,
                               upgrade.importTime, upgrade.importTime > 0.0f);
            }
        }
    }
    m_Phase = 0;
}

int WeaponIncentiveState::Update()
{
    if (!m_bActive)
        return 1;
    OnFrameTime();
    KestSceneNode* page = m_Page.Get();
    PanelSizeTransitionNode* panel =
        page && page->GetType() && *page->GetType() == *PanelSizeTransitionNode::StaticType()
            ? static_cast<PanelSizeTransitionNode*>(page)
            : nullptr;
    switch (m_Phase)
    {
    case 0:
        if (panel)
            panel->Start(1, 0);
        if (cGameBase* game = GetGame())
        {
            if (KestNode* hud = game->GetCurrentLevelHud())
            {
                static const TypeName s_Message("DisplayCoinAndContinueTotal");
                hud->HandleMessage(StaticType(), &s_Message.id);
            }
        }
        m_Phase = 1;
        return 1;
    case 1:
        if (!panel || panel->IsIn())
            m_Phase = 2;
        return 1;
    case 2:
        m_Phase = 3;
        return 1;
    case 3:
        return 1;
    case 4:
        if (panel)
            panel->Start(0, 0);
        m_Phase = 5;
        // fall through
    case 5:
        if (!panel || panel->IsOut())
            m_Phase = 6;
        return 1;
    case 6:
        m_Phase = 7;
        if (cGameBase* game = GetGame())
            game->ReturnToFrontEnd(kFrontEndPage);
        return 0;
    default:
        return 0;
    }
}

void WeaponIncentiveState::OnFrameTime()
{
    if (!m_WeaponInfo)
        return;
    InventoryItemWeapon* weapon = FindOwnedWeapon();
    if (!weapon)
        return;
    if (weapon->IsImporting())
    {
        SetDeliveryTime(weapon->GetImportTimeRemaining());
        return;
    }
    if (m_bWeaponImportWatch)
    {
        m_bWeaponImportWatch = false;
        m_Phase = 4;
        return;
    }
    const InventoryItemUpgrade* track = weapon->GetTrack(m_ChosenStat);
    if (track && track->m_bImporting)
        SetDeliveryTime(track->GetImportTimeRemaining());
    else if (m_bUpgradeImportWatch)
    {
        m_bUpgradeImportWatch = false;
        m_Phase = 4;
    }
}

void WeaponIncentiveState::ScheduleArrival(const char* id, const char* text, float seconds)
{
    cGameBase* game = GetGame();
    if (!game)
        return;
    time_t now = game->GetCurrentTime();
    struct tm local;
    if (!localtime_r(&now, &local))
        return;
    local.tm_sec += int(seconds);
    const time_t when = mktime(&local);
    static char s_Scratch[16 * 1024];
    std::snprintf(s_Scratch, sizeof(s_Scratch), "Your %s has finished importing!", text ? text : "");
    game->ScheduleLocalNotification(id, "to let you know when imports complete", s_Scratch, when);
}

void WeaponIncentiveState::Pay(bool premium)
{
    cGameBase* game = GetGame();
    PlayerInventory* inventory = Inventory();
    if (!game || !inventory || !inventory->GetCategory(kWeaponsCategory))
        return;
    InventoryItemWeapon* weapon = FindOwnedWeapon();
    if (weapon && weapon->IsImporting())
    {
        ShopItem* item = FindShopItem();
        if (item && inventory->FinishImportNow(item, kLocation, premium) == 1)
        {
            game->CancelLocalNotification(ImportNotificationId(item).c_str());
            m_Phase = 4;
        }
        return;
    }
    if (weapon)
    {
        InventoryItemUpgrade* track = weapon->GetTrack(m_ChosenStat);
        if (!track)
            return;
        ShopItem* weaponItem = FindShopItem();
        if (track->m_bImporting)
        {
            const std::string id = UpgradeNotificationId(weaponItem, track);
            if (weapon->FinishUpgradeNow(m_ChosenStat, kLocation, premium) == 1)
            {
                game->CancelLocalNotification(id.c_str());
                m_Phase = 4;
            }
            return;
        }
        if (weapon->BuyUpgrade(m_ChosenStat, kLocation, premium) != 1)
            return;
        m_Phase = 4;
        if (track->m_bImporting)
        {
            KestString title;
            if (weaponItem)
                weaponItem->GetDisplayTitle(&title);
            std::string text = title.CStr() ? title.CStr() : "";
            if (!text.empty())
                text += " ";
            text += std::string(track->GetStatName() ? track->GetStatName() : "") + " upgrade";
            ScheduleArrival(UpgradeNotificationId(weaponItem, track).c_str(), text.c_str(),
                            track->GetImportTimeRemaining());
            PushImportPopUp(nullptr, weapon, m_ChosenStat);
        }
        return;
    }
    ShopItem* item = FindShopItem();
    if (!item || inventory->BuyItem(kWeaponsCategory, item, kLocation, premium, false) != 1)
        return;
    m_Phase = 4;
    if (item->m_ImportTime > 0.0f)
    {
        KestString title;
        item->GetDisplayTitle(&title);
        ScheduleArrival(ImportNotificationId(item).c_str(), title.CStr(), item->m_ImportTime);
        if (InventoryItem* owned = inventory->FindItem(item->GetNameId()))
            PushImportPopUp(owned, nullptr, -1);
    }
}

int WeaponIncentiveState::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (IsGameStateDeactivation(sender, message))
    {
        m_InputFrame = 0x7FFFFFFF;
        m_Anchors.PauseAnchors();
        m_bDeactivated = true;
    }
    else if (IsGameStateReactivation(sender, message))
    {
        m_InputFrame = EngineFrame() + 1;
        if (!m_bDeactivated)
            Show();
        m_bDeactivated = false;
    }
    else if (sender && message && *message == ButtonDownMessageId() && m_Phase == 3 && EngineFrame() >= m_InputFrame)
    {
        if (*sender == kNo)
        {
            m_Phase = 4;
        }
        else if ((*sender == kGold || *sender == kCash) && m_WeaponInfo)
        {
            if (cGameBase* game = GetGame())
                game->PlayButtonSound();
            Pay(*sender == kGold);
        }
    }
    return GameState::HandleMessage(sender, message);
}
