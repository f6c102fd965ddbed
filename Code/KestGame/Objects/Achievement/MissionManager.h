#pragma once
// The mission manager: every achievement of the game in a tree of groups read from
// "Missions/Missions.xml", the current group (one mission offered at a time) and the
// "Persistent" group (all its open achievements active), and the player's progress in
// "Missions.xml", "ActiveMissions.xml" and the "AchievementMgr" element of the save slot.
// Main thread, or the loader thread during the first play start; no locks.

#include "KestGame/Objects/Achievement/AchievementGroup.h"
#include "KestGame/Objects/Achievement/AchievementSaveData.h"

#include "KestEngine/Base/Misc/KestNode.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class TiXmlElement;

/// The player's "ActiveMissions.xml": every generated achievement (contract) in full.
class ActiveMissions : public KestNode
{
public:
    static const TypeName& StaticTypeName();
    static const TypeId* StaticType() { return &StaticTypeName().id; }
    const TypeId* GetType() const override { return StaticType(); }

    ActiveMissions() {}
    ~ActiveMissions() override;

    /// Writes the listed achievements as "Achievement" children; reading empties the list and
    /// creates each child by the class its "Name" names, up to the first that yields none.
    void VisitProperties(PropertyVisitor* visitor) override;

    /// Reads the save folder's file; false (and nothing listed) when it is missing or broken.
    bool Read();
    /// Writes the file through a temporary file and a rename.
    bool Write();

    /// Lists an achievement to write (the node holds it).
    void Add(Achievement* achievement) { m_Achievements.push_back(KestStrongRef<Achievement>(achievement)); }
    size_t GetCount() const { return m_Achievements.size(); }
    Achievement* Get(size_t index) const { return m_Achievements[index].Get(); }

private:
    std::vector<KestStrongRef<Achievement>> m_Achievements;
};

class MissionManager : public KestNode
{
public:
    MissionManager();
    ~MissionManager() override;

    /// Empties the group list.
    void OnLastStrongRelease() override;
    /// Writes each top-level group as a child "AchievementGroup"; reading empties the list
    /// and reads groups in document order up to the first child that yields no group.
    void VisitProperties(PropertyVisitor* visitor) override;
    virtual bool IncludeMissionNameInDisplayName() { return false; }
    /// Adds the achievements whose attempts the save slot keeps (none here).
    virtual bool CollectActiveAchievements(std::vector<Achievement*>* out)
    {
        (void)out;
        return true;
    }
    virtual int SeenFlagCount() { return 0; }

    /// Reads the table, applies the player's files, generates the table's contracts the
    /// player's save did not hold and those it holds done (for the progress the files show),
    /// saves them and sets the live groups.
    bool Load();
    bool IsLoaded() const { return m_bLoaded; }
    /// Saves the mission progress: with a game that has read its player's save, the game's whole
    /// save (the slot, the missions and the inventory are written together, so that their backups
    /// are of one moment); without a game the two files alone (WriteProgress). False, writing
    /// nothing, before Load has run or while the game has not read its save.
    bool SaveProgress();
    /// Rebuilds the progress record and rewrites "Missions.xml" and "ActiveMissions.xml" (the
    /// game's save writes them with this); false, writing nothing, before Load has run. An
    /// achievement whose attempt is open is written as it stood when the attempt began: what the
    /// attempt did reaches the disk only once it is settled, in the save that writes its pay.
    bool WriteProgress();

    int GetGroupCount() const { return int(m_Groups.size()); }
    AchievementGroup* GetGroup(int index) const;
    AchievementGroup* GetCurrentGroup() const { return m_CurrentGroup; }
    AchievementGroup* GetPersistentGroup() const { return m_PersistentGroup; }
    void SetCurrentGroup(AchievementGroup* group);
    void SetPersistentGroup(AchievementGroup* group);
    AchievementGroup* FindGroup(const char* name) const;
    /// The group of that Guid among the top-level groups and their sub-groups, or null.
    AchievementGroup* FindGroupByGuid(uint32_t number) const;
    bool RefreshCurrentGroup();
    /// The first achievement with the Guid over the top-level groups in order (a group walk).
    Achievement* FindAchievementByGuid(uint32_t number) const;
    /// The achievement registered under the Guid at load (0xFFFFFFFF is never registered).
    Achievement* FindIndexedAchievement(uint32_t number) const;
    Achievement* FindAchievementByName(const char* gameCenterName) const;
    int CountCompletedAchievements() const;
    int CountCompletedGroups() const;
    /// A short code for analytics: the groups' and the mission category's abbreviations, "T0.HS.M12".
    std::string GetMissionDisplayName(Achievement* achievement);
    bool GetNewlyCompleted(std::vector<Achievement*>* out, bool clear);

    // Attempts: the active achievements of the current group, then of the persistent group.
    /// Level entered: each is ResetForAttempt and its attempt opened (OpenAttempt); the current
    /// group's missions count an attempt.
    void OnLevelEnter();
    /// Back to the front end: an attempt that was not settled is abandoned (every achievement
    /// whose attempt is open goes back to how the attempt found it: nothing of it was paid, and
    /// a goal it met is neither stamped nor reported), then the progress of the unfinished
    /// attempt is dropped (ResetForAttempt).
    void RestoreUnsavedProgress();
    /// Attempt abandoned or restarted: back to how the level start found them.
    void RestoreActiveProgress();
    /// The attempt's result is decided and paid (a hunt's results): every open attempt is
    /// settled, the goals it met and kept are stamped and reported (OnAchievementCompleted),
    /// and the save that follows writes the achievements and the stamp as they stand.
    void SettleAttempt();

    // Events, passed to the persistent group, then to the current group (once when they are
    // one group); a complete group is passed over and the other still hears the event.
    void OnProjectileHit(GameObject* owner, GameObject* hitObject, const char* projectileName,
                         float distanceTravelled, int32_t bounceCount);
    void OnCollectablePickup(const char* collectableType);
    void OnWeaponUpgrade(const char* weaponIdentifier, bool fullyUpgraded);
    void OnGameObjectDestroyed(const char* localTypeName);
    void OnCharacterDeath(const char* characterName);
    void OnLevelStart(const char* levelName, const char* levelType, const char* listDirName);
    void OnLevelComplete(float accuracy, float timeValue);
    virtual void OnLevelScore(int32_t score, float accuracy);

    /// Records a completion found by the game's own dispatch: the Guid goes to the group's
    /// newly-completed list and to the caller's list (when given), then the completion is
    /// logged as an event-made one is (OnAchievementCompleted).
    void LogMissionComplete(AchievementGroup* group, Achievement* achievement, std::vector<uint32_t>* completed);

    /// Appends "AchievementMgr" with the attempts of CollectActiveAchievements' achievements.
    bool WriteSaveNode(TiXmlElement* parent);
    /// Gives the listed achievements their saved attempts.
    bool ReadSaveNode(const TiXmlElement* parent);

    AchievementGroupSaveData& GetProgressRecord() { return m_Progress; }
    /// The game's seen flags (SeenFlagCount bits, all clear after each Load); an index outside
    /// them reads false and is not set.
    const std::vector<bool>& GetSeenFlags() const { return m_SeenFlags; }
    bool IsSeen(int index) const { return index >= 0 && size_t(index) < m_SeenFlags.size() && m_SeenFlags[size_t(index)]; }
    void SetSeen(int index, bool seen)
    {
        if (index >= 0 && size_t(index) < m_SeenFlags.size())
            m_SeenFlags[size_t(index)] = seen;
    }

    /// The files, relative to their folders.
    static const char* const kTableFile;     // assets
    static const char* const kProgressFile;  // save folder
    static const char* const kActiveFile;    // save folder

protected:
    /// A mission was completed by an event: "Mission Complete : <display name>" (or
    /// "Programmatic" for a contract) and "MissionProgress" go to analytics. The game object
    /// stamps the completion with its play time, and a mission with a Game Center name is
    /// reported to the online services at 100 percent: at once for a mission met outside an
    /// attempt, for one met in an open attempt when the results settle it (SettleAttempt, or a
    /// save after its own reward settled it) and it is still met; never for an attempt left
    /// without its results.
    virtual void OnAchievementCompleted(Achievement* achievement);
    /// Tells the online services an achievement's progress (percent).
    void ReportOnlineAchievement(const char* name, float percent);
    template <class Event>
    void Dispatch(const Event& event);
    /// The live groups in attempt order (current, then persistent; each once).
    int GetLiveGroups(AchievementGroup* out[2]) const;
    /// Reads the player's "Missions.xml" into the record.
    bool ReadProgress();
    /// Applies the record to the loaded table.
    void ApplyProgress();
    /// Builds the achievement and group indexes and the groups' item indexes.
    void BuildIndexes();
    /// Puts the contracts of "ActiveMissions.xml" in the place of the table's ones; those put
    /// in place are added to the list when one is given.
    void ApplyActiveMissions(std::vector<Achievement*>* placed = nullptr);
    /// The completion's effects beyond the achievement: the game's stamp (the play time the goal
    /// was met at) and the online report.
    void StampAndReportCompletion(Achievement* achievement, float playTime);
    /// The goals met in attempts that are settled now: those still met are stamped and reported,
    /// the others (taken back before they were settled) forgotten. Goals in open attempts wait.
    void ReleaseSettledGoals();

private:
    std::vector<KestStrongRef<AchievementGroup>> m_Groups;
    AchievementGroup* m_PersistentGroup;
    AchievementGroup* m_CurrentGroup;
    std::map<uint32_t, AchievementGroup*> m_GroupIndex;
    std::map<uint32_t, Achievement*> m_AchievementIndex;
    std::vector<bool> m_SeenFlags;
    AchievementGroupSaveData m_Progress;
    /// A goal met in an open attempt, and the play time it was met at: waiting for the results.
    struct MetGoal
    {
        KestStrongRef<Achievement> achievement;
        float playTime;
    };
    std::vector<MetGoal> m_GoalsAwaitingResults;
    bool m_bLoaded;
};

/// Enters the group and the record classes in their registries so the files can name them.
bool RegisterMissionManagerTypes();
