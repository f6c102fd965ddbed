#pragma once
// A group of achievements read from "Missions/Missions.xml": its achievements in file order,
// then its sub-groups in file order. A live group keeps the list of its active achievements:
// one at a time for the current group, all open ones for the persistent group.

#include "KestGame/Objects/Achievement/Achievement.h"
#include "KestGame/Objects/Achievement/ConditionKinds.h"

#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Misc/KestString.h"
#include "KestEngine/Base/Misc/KestStringRef.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

/// "AchievementGroup".
class AchievementGroup : public KestNode
{
public:
    KEST_DECLARE_ACHIEVEMENT_TYPE(AchievementGroup)

    enum ItemKind
    {
        kItemAchievement = 0,
        kItemSubGroup = 1,
    };
    struct Item
    {
        KestStrongRef<Achievement> achievement;
        KestStrongRef<AchievementGroup> group;
        int kind = kItemAchievement;
    };

    AchievementGroup();
    ~AchievementGroup() override;

    /// 'guid' "Guid", 'mnam' "GroupName", then the items: reading takes every "Achievement"
    /// child, then every "AchievementGroup" child, each created by the class its "Name" names.
    void VisitProperties(PropertyVisitor* visitor) override;

    const TypeId& GetGuid() const { return m_Guid; }
    void SetGuid(uint32_t code) { m_Guid = TypeId(code, 0); }
    const char* GetGroupName() const { return m_GroupNameText.CStr(); }
    const KestStringRef& GetGroupNameKey() const { return m_GroupName; }
    void SetGroupName(const char* name);

    /// Appends an achievement item (the group holds it and becomes its group).
    void AddAchievement(Achievement* achievement);
    /// Appends a sub-group item (the group holds it and becomes its parent).
    void AddSubGroup(AchievementGroup* group);
    size_t GetItemCount() const { return m_Items.size(); }
    const Item& GetItem(size_t index) const { return m_Items[index]; }

    /// Every achievement of this group and its sub-groups complete, and none a generated
    /// achievement with uses left.
    bool IsComplete();
    int CountCompletedAchievements();
    int CountAchievements() const;
    int CountCompletedGroups();
    /// The achievement of the item, or a shared empty achievement (never null).
    Achievement* GetAchievement(int index) const;
    int IndexOfAchievement(const Achievement* achievement) const;
    Achievement* GetActiveAchievement(int index) const;
    int GetNumActiveAchievements() const { return int(m_Active.size()); }
    bool IsActive() const { return m_bActive; }
    Achievement* FindAchievementByGuid(uint32_t number) const;
    Achievement* FindAchievementByGameCenterName(const char* name) const;
    Achievement* FindFirstIncomplete() const;
    AchievementGroup* FindSubGroup(const char* name) const;
    AchievementGroup* GetParentGroup() const { return m_Parent; }
    void SetParentGroup(AchievementGroup* parent) { m_Parent = parent; }
    void SetAllComplete();

    /// Appends the Guid to the newly-completed list.
    void RecordCompletion(const TypeId& guid) { m_NewlyCompleted.push_back(guid.code); }
    /// Appends the Guid to the newly-completed list and to the caller's list.
    void RecordCompletion(const TypeId& guid, std::vector<uint32_t>* completed)
    {
        RecordCompletion(guid);
        if (completed)
            completed->push_back(guid.code);
    }
    /// Passes the event to every open achievement of the active list (nothing while the group
    /// is off); each one it completes is recorded.
    template <class Event>
    void DispatchEvent(const Event& event, std::vector<uint32_t>* completed)
    {
        if (!m_bActive)
            return;
        // The walk goes over a copy: a completion may change the active list. The group keeps
        // the copy's room for the next event; a dispatch nested in a condition's handling
        // copies into a list of its own.
        std::vector<Achievement*> nested;
        const bool outermost = !m_bDispatching;
        std::vector<Achievement*>& active = outermost ? m_DispatchActive : nested;
        active.assign(m_Active.begin(), m_Active.end());
        m_bDispatching = true;
        for (Achievement* achievement : active)
        {
            if (!achievement || achievement->IsComplete())
                continue;
            if (DispatchAchievementEvent(achievement, event))
                RecordCompletion(achievement->GetGuid(), completed);
        }
        if (outermost)
        {
            m_bDispatching = false;
            m_DispatchActive.clear();
        }
    }
    /// The active list, in activation order.
    const std::vector<Achievement*>& GetActiveAchievements() const { return m_Active; }

    /// The achievements of the newly-completed list (null for a sub-group item); false when empty.
    bool GetNewlyCompleted(std::vector<Achievement*>* out, bool clear);

    /// Maps every achievement item's Guid to its index and resolves the conditions'
    /// requirements; recursive. False when a Guid repeats or a requirement failed.
    bool BuildIndex();
    /// Deactivates the active list and empties it; when on, ActivateNext(count).
    void SetActive(bool on, int count);
    /// The same, activating from the given achievement of this group on (it first); false,
    /// with nothing changed, when the achievement is not one of the group's items.
    bool SetActive(bool on, Achievement* first, int count);
    /// Activates up to count (-1: all) incomplete achievements in item order that are not active
    /// yet; the number appended.
    int ActivateNext(int count);
    /// Drops completed achievements from the active list and activates as many new ones.
    bool RefreshActive();
    /// Drops completed achievements from the active list without activating others; the number dropped.
    int RemoveCompletedActive();
    /// Puts the new achievement in the place of the old one (items and active list).
    bool ReplaceAchievement(Achievement* oldAchievement, Achievement* newAchievement);

    /// Depth-first walks in item order.
    void ForEachAchievement(const std::function<void(Achievement*)>& callback) const;
    void ForEachSubGroup(const std::function<void(AchievementGroup*)>& callback) const;

private:
    int ActivateFrom(size_t firstItem, int count);

    TypeId m_Guid;
    KestString m_GroupNameText;
    KestStringRef m_GroupName;
    std::vector<Item> m_Items;
    std::map<uint32_t, int> m_Index;
    std::vector<uint32_t> m_NewlyCompleted;
    bool m_bActive;
    std::vector<Achievement*> m_Active;
    std::vector<Achievement*> m_DispatchActive;  // DispatchEvent's copy of m_Active, its room kept
    bool m_bDispatching = false;
    AchievementGroup* m_Parent;
};
