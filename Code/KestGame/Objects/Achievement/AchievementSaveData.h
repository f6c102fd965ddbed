#pragma once
// The player's achievement progress records ("Missions.xml") and the safe rewrite of the
// player's achievement files.
//
//   AchievementGroupSaveData
//       AchievementGroupSaveDataItem  Guid            a complete group
//       AchievementSaveDataItem       Guid Complete   an achievement, complete or with counts
//           AchievementSaveDataCondition ConditionName Count

#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Misc/KestString.h"
#include "KestEngine/Base/Misc/KestStringRef.h"

#include <memory>
#include <vector>

/// Count of a condition that was not recorded: the condition stays at its target.
static const uint32_t kAchievementCountNotRecorded = 0xFFFFFFFFu;

/// The remaining count of one condition class of an unfinished achievement.
class AchievementSaveDataCondition : public KestNode
{
public:
    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }

    AchievementSaveDataCondition() {}
    AchievementSaveDataCondition(const char* conditionName, uint32_t count);

    void VisitProperties(PropertyVisitor* visitor) override;

    const char* GetConditionNameText() const { return m_ConditionNameText.CStr(); }
    const TypeName& GetConditionName() const { return m_ConditionName; }
    void SetConditionName(const char* name);

    uint32_t m_Count = kAchievementCountNotRecorded;

private:
    KestString m_ConditionNameText;
    TypeName m_ConditionName;
};

/// One achievement: complete, or the counts of its conditions.
class AchievementSaveDataItem : public KestNode
{
public:
    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }

    void VisitProperties(PropertyVisitor* visitor) override;

    uint32_t m_Guid = 0;
    bool m_bComplete = true;
    std::vector<std::unique_ptr<AchievementSaveDataCondition>> m_Conditions;
};

/// A complete group.
class AchievementGroupSaveDataItem : public KestNode
{
public:
    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }

    void VisitProperties(PropertyVisitor* visitor) override;

    uint32_t m_Guid = 0;
};

/// The root of the player's "Missions.xml".
class AchievementGroupSaveData : public KestNode
{
public:
    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }

    /// Writes all completed groups, then all achievement records; reading empties both lists first.
    void VisitProperties(PropertyVisitor* visitor) override;

    void Clear();
    /// A new record appended to the list.
    AchievementSaveDataItem* AddAchievement(uint32_t guid, bool complete);
    void AddCompletedGroup(uint32_t guid);
    /// Removes the first achievement record with the Guid; false when there is none.
    bool RemoveAchievement(uint32_t guid);

    /// Reads the player's file (Documents) into the record; a missing or broken file leaves it
    /// empty (a broken one is kept aside, ReadPlayerProgressFile).
    bool Read(const char* fileName);
    /// Writes the record as the player's file through a temporary file and a rename.
    bool Write(const char* fileName);

    std::vector<std::unique_ptr<AchievementSaveDataItem>> m_Achievements;
    std::vector<std::unique_ptr<AchievementGroupSaveDataItem>> m_CompletedGroups;
};

/// Writes the node as the only element of a descriptive file in the documents folder. The
/// file is written aside under fileName + ".tmp" and renamed over the old one, so a cut at
/// any moment leaves the old or the new file whole. Failures are logged; false then.
bool WriteDescriptiveFileSafely(const char* fileName, const char* elementName, KestNode* node);

/// Reads the player's achievement file (Documents) into the node. A file that does not read
/// at all is moved aside, one read in part is copied aside, both with an error naming what
/// was lost; false when there is no file or it did not read at all.
bool ReadPlayerProgressFile(const char* fileName, KestNode* node);

/// Enters the record classes in the node registry, so the files can name them.
bool RegisterAchievementSaveDataTypes();
