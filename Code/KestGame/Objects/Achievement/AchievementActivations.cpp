#include "KestGame/Objects/Achievement/AchievementActivations.h"

#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/Manager/Shop/Shop.h"
#include "KestGame/Objects/Achievement/MissionManager.h"

#include <cstdio>
#include <cstring>

namespace
{
PlayerInventory* ActiveInventory()
{
    cGameBase* game = GetGame();
    return game ? game->GetActiveInventory() : nullptr;
}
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

bool RequiredMissionAchievementActivation::Set(uint32_t guid)
{
    m_Guid = guid;
    m_Description.clear();
    return true;
}

Achievement* RequiredMissionAchievementActivation::FindMission() const
{
    cGameBase* game = GetGame();
    MissionManager* manager = game ? game->GetMissionManager() : nullptr;
    return manager ? manager->FindAchievementByGuid(m_Guid) : nullptr;
}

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
    if (visitor->IsReading())
        UpdateDescription();
}

bool RequiredExperienceLevelAchievementActivation::Set(int32_t level)
{
    m_Level = level;
    UpdateDescription();
    return true;
}

void RequiredExperienceLevelAchievementActivation::UpdateDescription()
{
    snprintf(m_Description, sizeof(m_Description), "Level: %d", int(m_Level));
}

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

bool PlayerInventoryAchievementActivation::Set(const char* itemGroup, const char* itemName)
{
    m_ItemGroup.Assign(itemGroup ? itemGroup : "");
    m_ItemName.Assign(itemName ? itemName : "");
    UpdateDescription();
    return true;
}

void PlayerInventoryAchievementActivation::UpdateDescription()
{
    m_Description.clear();
    cGameBase* game = GetGame();
    if (!game || m_ItemName.IsEmpty())
        return;
    const TypeId id = TypeName(m_ItemName.CStr()).id;
    Shop& shop = game->GetShop();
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

namespace
{
template <class T>
bool RegisterActivation()
{
    const bool own = RegisterNodeType<T, AchievementActivation>();
    const bool general = RegisterNodeType<T, KestNode>();
    return own && general;
}
}  // namespace

bool RegisterAchievementActivationTypes()
{
    if (NodeTypeRegistry<AchievementActivation>::Instance().Find(*RequiredMissionAchievementActivation::StaticType()))
        return true;
    bool all = RegisterActivation<RequiredMissionAchievementActivation>();
    all = RegisterActivation<RequiredExperienceLevelAchievementActivation>() && all;
    all = RegisterActivation<PlayerInventoryAchievementActivation>() && all;
    return all;
}
