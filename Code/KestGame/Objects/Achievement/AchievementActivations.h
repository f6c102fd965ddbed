#pragma once
// Activation kinds: what a mission asks of the player before it starts (finish another
// mission, reach an experience level, own an item). They never gate counting; the screens
// before a hunt show them and may let the player start when one is only recommended.

#include "KestGame/Objects/Achievement/Achievement.h"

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

/// Enters the activation kinds in the registry of AchievementActivation and the general registry.
bool RegisterAchievementActivationTypes();
