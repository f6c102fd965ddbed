#include "KestGame/GameStates/WeaponShopStates.h"

#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/Misc/KestNodeIO.h"
#include "KestEngine/Base/SceneGraph/KestButton.h"
#include "KestGame/GameStates/WeaponShopStateSupport.h"
#include "KestGame/GameStates/WeaponShopWithUpgradeState.h"
#include "KestGame/Manager/Game/GameUtilities.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Manager/Shop/Shop.h"
#include "KestGame/Systems/WeaponSystem.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

using namespace WeaponShopSupport;

namespace
{
const TypeId kTitl('t', 'i', 't', 'l');
const TypeId kIcon('i', 'c', 'o', 'n');
const TypeId kItem('i', 't', 'e', 'm');

/// The fixed page's category buttons and their categories, in binding order.
struct FixedCategory
{
    TypeId id;
    const char* name;
};
const FixedCategory kFixedCategories[] = {
    {TypeId('m', 'g', 'u', 'n'), "Machine Gun"}, {TypeId('s', 'r', 'i', 'f'), "Sniper Rifle"},
    {TypeId('e', 'x', 'p', 'l'), "Explosive"},   {TypeId('p', 'r', 'o', 'j'), "Projectile"},
    {TypeId('s', 'h', 'o', 't'), "Shotgun"},
};

/// The number of a list button 'b' + three decimal digits, or -1.
int ListButtonNumber(const TypeId& id)
{
    if (id.extra != 0)
        return -1;
    char name[5];
    FourCCToString(id.code, name);
    if (name[0] != 'b')
        return -1;
    int n = 0;
    for (int i = 1; i < 4; ++i)
    {
        if (name[i] < '0' || name[i] > '9')
            return -1;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

bool OwnsWeapon(const WeaponInfo* weapon)
{
    InventoryItemWeapon* item = FindOwnedWeaponItem(weapon);
    return item && item->GetItemCount() >= 1;
}

void ReadIcon(KestSceneNode* icon, const std::string& path)
{
    if (!icon)
        return;
    XmlNodeReader reader;
    reader.ReadFile(path.c_str(), icon, nullptr);
    icon->UpdateDepthSort();
}
} // namespace

const TypeName& WeaponShopSelectCategoryState::StaticTypeName()
{
    static const TypeName s_Type("WeaponShopSelectCategoryState");
    return s_Type;
}

WeaponShopSelectCategoryState::WeaponShopSelectCategoryState()
    : GameState("WeaponShopSelectCategoryState"), m_bShowPurchaseHint(false), m_bBlocksLowerStates(true),
      m_bDeactivated(false), m_bFinished(false), m_InputFrame(-1), m_bOwnedOnly(false), m_SlotKind(0),
      m_Anchors(this, 0.3075f, 0.8f), m_bPurchaseHintShown(false)
{
}

KestSceneNode* WeaponShopSelectCategoryState::GetAvailableMarker(const char* category) const
{
    auto it = m_CategoryButtons.find(category ? category : "");
    return it == m_CategoryButtons.end() ? nullptr : it->second.available.Get();
}

int WeaponShopSelectCategoryState::Setup(bool ownedOnly, int slotKind, const char* category, bool showPurchaseHint)
{
    m_bOwnedOnly = ownedOnly;
    m_SlotKind = slotKind;
    m_Category = category ? category : "";
    m_bShowPurchaseHint = showPurchaseHint;
    m_Anchors.Load("UI/WeaponShopSelectCategoryState/", 1, HudCamera(), 0);
    BindLayout();
    BuildCategories();
    m_bActive = true;
    return 1;
}

void WeaponShopSelectCategoryState::BindLayout()
{
    KestSceneNode* middle = m_Anchors.GetAnchor(2, 1);
    KestSceneNode* page = Child(middle, TypeId('p', 'a', 'g', 'e'));
    m_PageTitle.Set(Child(page, kTitl));
    if (m_bOwnedOnly)
        KestFontHandleBase::SetText(m_PageTitle.Get(), "%s", "WEAPON COLLECTION");
    m_CategoryButtons.clear();
    for (const FixedCategory& fixed : kFixedCategories)
    {
        KestSceneNode* holder = Child(middle, fixed.id);
        KestSceneNode* button = Child(holder, fixed.id);
        KestSceneNode* item = Child(button, kItem);
        if (!item)
            continue;
        CategoryButton& entry = m_CategoryButtons[fixed.name];
        entry.icon.Set(Child(item, kIcon));
        entry.title.Set(Child(item, kTitl));
        entry.available.Set(Child(item, TypeId('i', 'a', 'v', 'a')));
    }
    KestSceneNode* slide = Child(m_Anchors.GetAnchor(2, 2), TypeId('s', 'l', 'i', 'd'));
    KestSceneNode* grid = Child(slide, TypeId('w', 'c', 'a', 't'));
    m_CategoryGrid.Set(grid);
    m_CategoryItemTemplate.Set(Child(grid, kItem));
    m_Anchors.GetAnchor(0, 2);
    m_Anchors.GetAnchor(4, 0);
}

void WeaponShopSelectCategoryState::BuildCategories()
{
    m_Anchors.PlayAnchors();
    m_CategoryNames.clear();
    std::vector<WeaponInfo*> catalogue;
    GetInventoryWeaponCatalogue()->GetWeapons(&catalogue);
    for (WeaponInfo* weapon : catalogue)
    {
        const char* name = weapon ? weapon->GetCategoryName() : nullptr;
        if (!name || (m_bOwnedOnly && !OwnsWeapon(weapon)))
            continue;
        if (std::find(m_CategoryNames.begin(), m_CategoryNames.end(), name) == m_CategoryNames.end())
            m_CategoryNames.push_back(name);
    }

    if (KestSceneNode* itemTemplate = m_CategoryItemTemplate.Get())
    {
        itemTemplate->SetParent(nullptr);
        KestSceneNode* grid = m_CategoryGrid.Get();
        if (grid)
        {
            grid->RemoveAllChildren();
            for (size_t n = 0; n < m_CategoryNames.size() && n < 1000; ++n)
            {
                KestStrongRef<KestSceneNode> copy = itemTemplate->Copy();
                if (!copy.Get())
                    continue;
                if (KestSceneNode* button = Child(copy.Get(), TypeId('b', 'u', 't', 't')))
                    button->SetName(TypeId('b', char('0' + n / 100), char('0' + n / 10 % 10), char('0' + n % 10)));
                KestFontHandleBase::SetText(Child(copy.Get(), kTitl), "%s", m_CategoryNames[n].c_str());
                ReadIcon(Child(copy.Get(), kIcon), "UI/Icons/" + RemoveSpaces(m_CategoryNames[n].c_str()) + ".xml");
                KestButton::AssignCamera(copy.Get(), HudCamera());
                copy->Play();
                copy->SetParent(grid);
            }
            CentreGrid(grid);
        }
        itemTemplate->Pause();
    }
    else
    {
        RefreshCategoryButtons();
    }
    m_bBlocksLowerStates = true;
    m_bFinished = false;
    m_InputFrame = EngineFrame() + 1;
    m_bPurchaseHintShown = false;
}

void WeaponShopSelectCategoryState::RefreshCategoryButtons()
{
    if (m_CategoryItemTemplate.Get())
        return;
    cGameBase* game = GetGame();
    PlayerInventory* inventory = game ? game->GetActiveInventory() : nullptr;
    InventoryCategory* owned = inventory ? inventory->GetCategory(PlayerInventory::kCategoryWeapons) : nullptr;
    for (auto& entry : m_CategoryButtons)
    {
        const std::string& name = entry.first;
        int total = 0, ownedCount = 0;
        if (game)
        {
            for (ShopItem* item : game->GetShop().GetCategory(Shop::kCategoryWeapons)->GetItems())
            {
                ShopItemWeapon* weapon = NodeCast<ShopItemWeapon>(item);
                const char* category = weapon && weapon->GetWeapon() ? weapon->GetWeapon()->GetCategoryName() : nullptr;
                if (!category || name != category)
                    continue;
                ++total;
                if (owned && NodeCast<InventoryItemWeapon>(owned->FindItem(item->GetNameId())))
                    ++ownedCount;
            }
        }
        SetPlaying(entry.second.available.Get(), total > 0 && ownedCount < total);

        KestSceneNode* icon = entry.second.icon.Get();
        if (!icon)
            continue;
        std::string path;
        if (owned)
        {
            for (InventoryItem* item : owned->GetItemList())
            {
                InventoryItemWeapon* weapon = NodeCast<InventoryItemWeapon>(item);
                WeaponInfo* info = weapon ? weapon->GetWeaponInfo() : nullptr;
                const char* category = info ? info->GetCategoryName() : nullptr;
                if (category && name == category && weapon->IsFirstChoice())
                {
                    path = info->m_IconSceneGraphPath;
                    break;
                }
            }
        }
        if (path.empty())
            path = "UI/Icons/" + RemoveSpaces(name.c_str()) + ".xml";
        icon->RemoveAllChildren();
        ReadIcon(icon, path);
        if (KestSpriteHandle* body = NodeCast<KestSpriteHandle>(icon->FindChild(TypeId('b', 'o', 'd', 'y'), 1, TypeId())))
        {
            float x = 0.0f, y = 0.0f;
            body->GetPivot(&x, &y);
            body->SetPivot(x, 0.0f);
        }
    }
}

GameState* WeaponShopSelectCategoryState::CreateTutorialState(const char* path)
{
    (void)path;
    return nullptr;
}

GameState* WeaponShopSelectCategoryState::CreateWeaponListState(const std::string& category)
{
    (void)category;
    return nullptr;
}

GameState* WeaponShopSelectCategoryState::CreateCurrentWeaponsState() { return nullptr; }

int WeaponShopSelectCategoryState::HandleMessage(const TypeId* sender, const TypeId* message)
{
    if (!sender || !message)
        return GameState::HandleMessage(sender, message);
    if (IsGameStateDeactivation(sender, message))
    {
        m_InputFrame = INT_MAX;
        m_Anchors.PauseAnchors();
        m_bDeactivated = true;
        return GameState::HandleMessage(sender, message);
    }
    if (IsGameStateReactivation(sender, message))
    {
        m_Anchors.PlayAnchors();
        m_InputFrame = EngineFrame() + 1;
        if (m_bDeactivated)
            RefreshCategoryButtons();
        else
            BuildCategories();
        m_bDeactivated = false;
        return GameState::HandleMessage(sender, message);
    }
    cGameBase* game = GetGame();
    if (game && game->FilterStateMessage(this, sender, message))
        return 1;
    if (*message == ButtonDownMessageId() && EngineFrame() >= m_InputFrame)
    {
        const TypeId s = *sender;
        if (s != TypeId('d', 'e', 'c', 'a'))
            PlayButtonSound();
        const int n = ListButtonNumber(s);
        if (n >= 0)
        {
            if (size_t(n) < m_CategoryNames.size())
                PushAbove(this, CreateWeaponListState(m_CategoryNames[size_t(n)]));
            return GameState::HandleMessage(sender, message);
        }
        for (const FixedCategory& fixed : kFixedCategories)
        {
            if (s != fixed.id)
                continue;
            InventoryItemWeapon* first = game ? game->GetShop().FindFirstChoiceWeapon(fixed.name) : nullptr;
            if (IsPrimarySlotOnlyGame())
                m_SlotKind = 1;
            WeaponShopWithUpgradeState* shop = new WeaponShopWithUpgradeState();
            shop->Setup(fixed.name, m_bOwnedOnly, m_SlotKind, first);
            PushAbove(this, shop);
            return GameState::HandleMessage(sender, message);
        }
        if (s == TypeId('m', 'w', 'e', 'a'))
        {
            if (game && (game->FindCurrentWeaponsState() || game->FindCurrentWeaponsWithUpgradeState()))
                m_bFinished = true;
            else
                PushAbove(this, CreateCurrentWeaponsState());
        }
        else if (s == TypeId('b', 'a', 'c', 'k'))
        {
            m_bFinished = true;
        }
    }
    return GameState::HandleMessage(sender, message);
}

int WeaponShopSelectCategoryState::Update()
{
    if (!m_bActive)
        return 1;
    if (m_bFinished)
        return 0;
    cGameBase* game = GetGame();
    if (m_bPurchaseHintShown || !m_bShowPurchaseHint || m_Category.empty() || !game ||
        game->GetShop().FindFirstChoiceWeapon(m_Category.c_str()) || game->FindTutorialState())
        return 1;
    static const struct
    {
        const char* category;
        const char* path;
    } kHints[] = {{"Machine Gun", "Tutorials/MachineGunPurchaseHint"},
                  {"Shotgun", "Tutorials/ShotgunPurchaseHint"},
                  {"Projectile", "Tutorials/ProjectilePurchaseHint"},
                  {"Explosive", "Tutorials/ExplosivePurchaseHint"}};
    for (const auto& hint : kHints)
    {
        if (m_Category != hint.category)
            continue;
        if (GameState* tutorial = CreateTutorialState(hint.path))
        {
            PushAbove(this, tutorial);
            m_bPurchaseHintShown = true;
        }
        break;
    }
    return 1;
}
