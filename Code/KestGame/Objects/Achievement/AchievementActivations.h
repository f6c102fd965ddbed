#pragma once
// Activation kinds: what a mission asks of the player before it starts (finish another
// mission, reach an experience level, own an item). They never gate counting; the screens
// before a hunt show them and may let the player start when one is only recommended.

#include "KestGame/Objects/Achievement/Achievement.h"

class InventoryItemWeapon;
class WeaponInfo;

#include <cstdint>
#include <string>

/// "RequiredMissionAchievementActivation": another mission must be complete.
class RequiredMissionAchievementActivation : public AchievementActivation
{
public:
    KEST_DECLARE_ACHIEVEMENT_TYPE(RequiredMissionAchievementActivation)

    RequiredMissionAchievementActivation() : m_Guid(0xFFFFFFFFu) {}

    /// "Required", then 'guid' "Guid"; reading loads the icon.
    void VisitProperties(PropertyVisitor* visitor) override;
    /// "Complete <group>, <category> to unlock", built once the mission is known.
    const char* GetDescription() override;
    KestSceneNode* GetIcon() override { return &m_Icon; }
    bool IsSatisfied() override;
    bool Set(uint32_t guid);

    uint32_t GetRequiredGuid() const { return m_Guid; }

private:
    Achievement* FindMission() const;

    uint32_t m_Guid;
    KestSceneNode m_Icon;
    std::string m_Description;
};

/// "RequiredExperienceLevelAchievementActivation": the player's experience level.
class RequiredExperienceLevelAchievementActivation : public AchievementActivation
{
public:
    KEST_DECLARE_ACHIEVEMENT_TYPE(RequiredExperienceLevelAchievementActivation)

    RequiredExperienceLevelAchievementActivation() : m_Level(0) { m_Description[0] = '\0'; }

    void VisitProperties(PropertyVisitor* visitor) override;
    /// "Level: %d".
    const char* GetDescription() override { return m_Description; }
    bool IsSatisfied() override;
    bool Set(int32_t level);
    int32_t GetLevel() const { return m_Level; }

private:
    void UpdateDescription();

    int32_t m_Level;
    char m_Description[32];
};

/// "PlayerInventoryAchievementActivation": an item the player must own (a weapon also
/// equipped in a right-hand slot).
class PlayerInventoryAchievementActivation : public AchievementActivation
{
public:
    KEST_DECLARE_ACHIEVEMENT_TYPE(PlayerInventoryAchievementActivation)

    /// "Required", then 'igro' "ItemGroup", 'inam' "ItemName"; reading builds the description.
    void VisitProperties(PropertyVisitor* visitor) override;
    /// The shop item's display title + " required" or " recommended"; empty when unknown.
    const char* GetDescription() override { return m_Description.c_str(); }
    bool IsSatisfied() override;
    bool Set(const char* itemGroup, const char* itemName);
    /// The run-time builder's form of Set.
    void SetItem(const char* itemGroup, const char* itemName) override { Set(itemGroup, itemName); }

    const char* GetItemGroup() const { return m_ItemGroup.CStr(); }
    const char* GetItemName() const { return m_ItemName.CStr(); }

protected:
    void UpdateDescription();

    KestString m_ItemGroup;
    KestString m_ItemName;
    std::string m_Description;
};

/// "PlayerInventoryWeaponAchievementActivation": an owned weapon in a right-hand slot with at
/// least the given upgrade level on each track (-1: no requirement).
class PlayerInventoryWeaponAchievementActivation : public PlayerInventoryAchievementActivation
{
public:
    KEST_DECLARE_ACHIEVEMENT_TYPE(PlayerInventoryWeaponAchievementActivation)

    PlayerInventoryWeaponAchievementActivation()
        : m_CartridgeSizeUpgrade(-1), m_CartridgeChangeTimeUpgrade(-1), m_DamageAmountUpgrade(-1),
          m_FireDelayUpgrade(-1)
    {
    }

    /// The base's properties, then 'csup', 'ccup', 'daup', 'fdup'.
    void VisitProperties(PropertyVisitor* visitor) override;
    /// The weapon's name and the first requirement the owned weapon misses, rebuilt on each
    /// call while the weapon is known and owned; otherwise the item's description.
    const char* GetDescription() override;
    bool IsSatisfied() override;
    void SetUpgrades(int32_t cartridgeSize, int32_t changeTime, int32_t damage, int32_t fireDelay);

private:
    InventoryItemWeapon* FindOwnedWeapon() const;

    int32_t m_CartridgeSizeUpgrade;
    int32_t m_CartridgeChangeTimeUpgrade;
    int32_t m_DamageAmountUpgrade;
    int32_t m_FireDelayUpgrade;
    std::string m_WeaponDescription;
};

/// "WeaponAchievementActivation": a weapon of a category, at hand, meeting stat thresholds
/// (ammo, reload time, damage, fire delay) at its current upgrade levels.
class WeaponAchievementActivation : public AchievementActivation
{
public:
    KEST_DECLARE_ACHIEVEMENT_TYPE(WeaponAchievementActivation)

    WeaponAchievementActivation();

    /// "Required", 'wcat' "WeaponCategory", 'wrna' "WeaponRentalName", 'csiz', 'ccti', 'damo',
    /// 'fdel', 'wcat' "PrimaryOnly".
    void VisitProperties(PropertyVisitor* visitor) override;
    /// The category, the first unmet (else the first set) requirement, " required"/" recommended".
    const char* GetDescription() override;
    bool IsSatisfied() override;
    bool Set(bool required, const char* category, const char* rentalName);
    void SetThresholds(int32_t cartridgeSize, float changeTime, int32_t damage, float fireDelay);

    /// One of the two right-hand slots holds a weapon of the category.
    bool IsWeaponOfCategoryEquipped() const;
    /// The active inventory's weapons hold one of the category.
    bool OwnsWeaponOfCategory() const;
    /// The slot's weapon (0 primary, 1 secondary) is of the category and, fully upgraded,
    /// meets every threshold.
    bool MeetsFullyUpgraded(int slot) const;
    /// The first stat the slot's weapon misses at its current levels, tested in the order
    /// damage, ammo, reload, fire rate: the WeaponUpgradeStat value, or kWeaponUpgradeNone
    /// (also for a missing weapon or one of another category).
    int FirstUnmetStat(int slot) const;
    bool HasCartridgeSizeRequirement() const { return m_CartridgeSize > 0; }
    bool HasChangeTimeRequirement() const;
    bool HasDamageRequirement() const { return m_DamageAmount > 0; }
    bool HasFireDelayRequirement() const;
    /// 'mgun', 'proj', 'snip', 'shot', 'expl' for the category names, else the default id.
    TypeId GetCategoryTypeId() const;

    const char* GetWeaponCategory() const { return m_WeaponCategory.CStr(); }
    const char* GetWeaponRentalName() const { return m_WeaponRentalName.CStr(); }
    bool IsPrimaryOnly() const { return m_bPrimaryOnly; }

private:
    struct Candidate
    {
        WeaponInfo* info;
        InventoryItemWeapon* item;
    };
    /// The weapons that may satisfy: the first-choice weapon of the category when the game
    /// uses first choices, else the two right-hand slots; answers the count (0 to 2).
    int GatherCandidates(Candidate out[2], bool* refused) const;
    /// The threshold test; appends the text of the first failed stat to the text.
    bool Test(std::string* text) const;
    /// Appends the wording of one requirement (0 ammo, 1 reload, 2 damage, 3 fire rate).
    void AppendRequirement(std::string* text, int which) const;

    KestString m_WeaponRentalName;
    KestString m_WeaponCategory;
    int32_t m_CartridgeSize;
    float m_CartridgeChangeTime;
    int32_t m_DamageAmount;
    float m_FireDelay;
    bool m_bPrimaryOnly;
    std::string m_Scratch;
    std::string m_Description;
};

/// Enters the activation kinds in the registry of AchievementActivation and the general registry.
bool RegisterAchievementActivationTypes();
