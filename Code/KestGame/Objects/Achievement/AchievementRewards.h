#pragma once
// The reward kinds: coins, gold (the premium currency), experience and a shop item. A reward
// is paid when its achievement's completion is presented (Achievement::GrantRewards); the
// player's inventory file is written after a currency or experience reward.

#include "KestGame/Objects/Achievement/Achievement.h"

#include <cstdint>

class ShopItem;

/// The amount kinds' common part: 'icou' "ItemCount" and a "%d ..." description.
class AmountAchievementReward : public AchievementReward
{
public:
    AmountAchievementReward() : m_ItemCount(0) { m_Description[0] = '\0'; }

    void VisitProperties(PropertyVisitor* visitor) override;
    const char* GetDescription() override;
    void SetCount(int32_t count) override { m_ItemCount = count; }
    int32_t GetCount() const { return m_ItemCount; }

protected:
    /// The description's printf format with one %d.
    virtual const char* GetDescriptionFormat() const = 0;

    int32_t m_ItemCount;
    char m_Description[32];
};

/// "CoinAchievementReward": "%d coins"; its icon falls back to the coin contract icon.
class CoinAchievementReward : public AmountAchievementReward
{
public:
    KEST_DECLARE_ACHIEVEMENT_TYPE(CoinAchievementReward)
    void Grant() override;
    const char* GetIconPath() override;

protected:
    const char* GetDescriptionFormat() const override { return "%d coins"; }
};

/// "PremiumCurrencyAchievementReward": "%d gold".
class PremiumCurrencyAchievementReward : public AmountAchievementReward
{
public:
    KEST_DECLARE_ACHIEVEMENT_TYPE(PremiumCurrencyAchievementReward)
    void Grant() override;

protected:
    const char* GetDescriptionFormat() const override { return "%d gold"; }
};

/// "XpAchievementReward": "%d XP".
class XpAchievementReward : public AmountAchievementReward
{
public:
    KEST_DECLARE_ACHIEVEMENT_TYPE(XpAchievementReward)
    void Grant() override;

protected:
    const char* GetDescriptionFormat() const override { return "%d XP"; }
};

/// "PlayerInventoryAchievementReward": a shop item bought for the player through the normal
/// purchase (its coin Cost is charged; nothing when the balance is short). ItemCount is kept
/// but the shop item's PackQuantity decides how many arrive.
class PlayerInventoryAchievementReward : public AchievementReward
{
public:
    KEST_DECLARE_ACHIEVEMENT_TYPE(PlayerInventoryAchievementReward)

    PlayerInventoryAchievementReward() : m_ItemCount(0) {}

    /// The base's, then 'igro' "ItemGroup", 'inam' "ItemName", 'icou' "ItemCount"; reading
    /// looks the shop item up for the description.
    void VisitProperties(PropertyVisitor* visitor) override;
    /// The shop item's display title; empty when the shop has no such item.
    const char* GetDescription() override { return m_Description.CStr(); }
    void Grant() override;

    void Set(const char* itemGroup, const char* itemName, int32_t count);
    const char* GetItemName() const { return m_ItemName.CStr(); }
    const char* GetItemGroup() const { return m_ItemGroup.CStr(); }

private:
    /// The first item over the shop's ten item categories named ItemName with a pack of 1.
    ShopItem* FindShopItem() const;
    void UpdateDescription();

    KestString m_ItemGroup;
    KestString m_ItemName;
    int32_t m_ItemCount;
    KestString m_Description;
};

/// Enters the reward kinds in the registry of AchievementReward and the general registry.
bool RegisterAchievementRewardTypes();
