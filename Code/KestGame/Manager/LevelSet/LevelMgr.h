#pragma once
// The level catalogue and the player's position in it.
//
// [SECTION] LevelSetProgress: play time per set type
// [SECTION] LevelSet: an ordered run of levels of one set type in one list
// [SECTION] LevelList: one theme's level sets
// [SECTION] LevelMgr: the catalogue, the current level, unlocking, play time, save data
//
// The catalogue is read once from "Levels//Levels.xml". A level is named everywhere by
// (list DirectoryName, set type, level name); list, set and level names compare without
// regard to case, set types by the string hash of their Type text. The running index of
// a set type counts the levels of that type over the lists in file order.

#include "KestGame/Objects/Level/Level.h"

#include "KestEngine/Base/Misc/KestNode.h"
#include "KestEngine/Base/Misc/KestStringRef.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class GameFlow;
class LevelList;
class TiXmlElement;

/// The id of a set type: {string hash of the Type text, 0}.
inline TypeId LevelSetTypeId(const char* typeText)
{
    return TypeId(Fnv1aString(typeText), 0);
}

/// Where the level manager sends its analytics events; the game object connects the
/// game's analytics service. Keys and values are count parallel texts.
class LevelAnalyticsSink
{
public:
    virtual ~LevelAnalyticsSink() {}
    virtual void SendEvent(const char* eventName, const char* const* keys, const char* const* values, int count) = 0;
};

/// The game's play-time label table: whole minutes (a lower bound) to a label, in key order.
typedef std::map<int32_t, std::string> PlayTimeLabelTable;

// ---------------------------------------------------------------------------
// [SECTION] LevelSetProgress
// ---------------------------------------------------------------------------

/// Accumulated play time of one set type.
struct LevelSetProgress
{
    float totalPlayTime = 0.0f;    ///< seconds
    float sinceLastReport = 0.0f;  ///< seconds since the last "PlayTimeInMinutes" event
    int32_t playingTimeRangeIndex = -1;  ///< the next key of the play-time label table to report
    std::string typeName;          ///< the set's Type text
};

/// Reads a play time in seconds from a save's attribute: finite, non-negative and at most
/// kMaxPlayTimeSeconds, else 0 (logged). False, with the value untouched, when it is missing.
bool ReadSavedPlayTime(const TiXmlElement* element, const char* name, float* seconds);
/// A century of play: the longest play time a save can hold (the time reports count it in
/// whole minutes and clock ticks).
const float kMaxPlayTimeSeconds = 3.2e9f;

// ---------------------------------------------------------------------------
// [SECTION] LevelSet
// ---------------------------------------------------------------------------

/// The levels of one set type in one list, in file order; owns them.
class LevelSet : public KestNode
{
public:
    LevelSet(LevelList* list, const char* type, const char* displayName);
    ~LevelSet() override;

    /// Shows the levels to the debug menu, named by their level names.
    void VisitProperties(PropertyVisitor* visitor) override;

    /// Creates a level of the class named by classType through NodeTypeRegistry<Level>,
    /// initialises it and appends it. Null (nothing appended) when the class is not
    /// registered or Level::Init refuses.
    virtual Level* CreateLevel(const TypeName& classType, const char* path, const char* levelName,
                               const char* musicTrackName, float duration, int32_t entryFee, bool unlocked);
    /// Reads the "Level" children of a save "LevelSet" element into the levels they name.
    /// Elements naming a level this set does not have are copied, as read, under unplaced
    /// (when given) for the save to write back.
    virtual bool ReadLevels(const TiXmlElement* element, TiXmlElement* unplaced = nullptr);
    /// Writes one "Level" child per level, in set order.
    virtual bool WriteLevels(TiXmlElement* element) const;

    /// The level of that name (case-insensitive), or null.
    Level* FindLevel(const char* name) const;
    /// The level's index in this set and whether it is the last; false when it is not here.
    bool GetLevelPosition(const Level* level, int* index, bool* isLast) const;

    const std::vector<Level*>& GetLevels() const { return m_Levels; }
    int GetLevelCount() const { return int(m_Levels.size()); }
    const char* GetSetType() const { return m_Type.c_str(); }
    TypeId GetSetTypeId() const { return m_TypeName.id; }
    const TypeName& GetTypeName() const { return m_TypeName; }
    const char* GetDisplayName() const { return m_DisplayName.c_str(); }
    /// Null when the catalogue gave none.
    const char* GetDirName() const { return m_DirName.empty() ? nullptr : m_DirName.c_str(); }
    void SetDirName(const char* name) { m_DirName = name ? name : ""; }
    const char* GetLoadingScreenName() const { return m_LoadingScreenName.empty() ? nullptr : m_LoadingScreenName.c_str(); }
    void SetLoadingScreenName(const char* name) { m_LoadingScreenName = name ? name : ""; }
    LevelList* GetLevelList() const { return m_List; }
    LeaderboardInfo& GetLeaderboardInfo() { return m_Leaderboard; }

protected:
    std::vector<Level*> m_Levels;
    std::string m_Type;
    std::string m_DirName;
    std::string m_LoadingScreenName;
    std::string m_DisplayName;
    LevelList* m_List;
    TypeName m_TypeName;
    LeaderboardInfo m_Leaderboard;
};

// ---------------------------------------------------------------------------
// [SECTION] LevelList
// ---------------------------------------------------------------------------

/// One list's requirement to unlock it, as read (nothing evaluates it here).
struct LevelListUnlockRequirement
{
    TypeId levelSetType;
    int32_t medalValue = 0;
};

/// One theme: its level sets keyed by set type; owns them.
class LevelList : public KestNode
{
public:
    typedef std::map<TypeId, LevelSet*> SetMap;
    typedef std::map<TypeId, LevelListUnlockRequirement> RequirementMap;

    LevelList(const char* directoryName, const char* displayName);
    ~LevelList() override;

    /// Shows the sets to the debug menu, named by their DirName.
    void VisitProperties(PropertyVisitor* visitor) override;

    /// The set of that type, or null.
    LevelSet* FindLevelSet(const TypeId& setType) const;
    /// The set of the type, created (with the given display name) when the list has none.
    LevelSet* FindOrCreateLevelSet(const char* type, const char* displayName, bool* created);
    /// The first level of the first set, in key order, that has levels; null when none.
    Level* GetFirstLevel() const;
    /// Unlocks GetFirstLevel when it is locked.
    void UnlockFirstLevel();

    const SetMap& GetSets() const { return m_Sets; }
    bool IsPrototype() const { return m_bPrototype; }
    RequirementMap& GetUnlockRequirements() { return m_UnlockRequirements; }
    int32_t GetCoinsRequired() const { return m_CoinsRequired; }
    void SetCoinsRequired(int32_t coins) { m_CoinsRequired = coins; }
    LeaderboardInfo& GetLeaderboardInfo() { return m_Leaderboard; }
    const char* GetDirectoryName() const { return m_DirectoryName.c_str(); }
    const char* GetDisplayName() const { return m_DisplayName.c_str(); }
    /// Null when the catalogue gave none.
    const char* GetLoadingScreenName() const { return m_LoadingScreenName.empty() ? nullptr : m_LoadingScreenName.c_str(); }
    void SetLoadingScreenName(const char* name) { m_LoadingScreenName = name ? name : ""; }
    const char* GetIconSceneGraphPath() const { return m_IconSceneGraphPath.c_str(); }
    void SetIconSceneGraphPath(const char* path) { m_IconSceneGraphPath = path ? path : ""; }

protected:
    SetMap m_Sets;
    bool m_bPrototype;
    RequirementMap m_UnlockRequirements;
    int32_t m_CoinsRequired;
    LeaderboardInfo m_Leaderboard;
    std::string m_DirectoryName;
    std::string m_DisplayName;
    std::string m_LoadingScreenName;
    std::string m_IconSceneGraphPath;
};

// ---------------------------------------------------------------------------
// [SECTION] LevelMgr
// ---------------------------------------------------------------------------

/// The level catalogue, the current level and the level progress of the save.
class LevelMgr : public KestNode
{
public:
    LevelMgr();
    ~LevelMgr() override;

    /// Deletes the catalogue when the last holder lets go.
    void OnLastStrongRelease() override;
    /// Shows the lists to the debug menu, named by their display names.
    void VisitProperties(PropertyVisitor* visitor) override;

    // -- Loading and saving ------------------------------------------------------
    /// Reads the catalogue ("Levels//Levels.xml"): 1 on success, 0 on failure (what was
    /// read before the failure stays). A file that cannot be opened answers 0 and is named once in the log.
    int Load(const char* path);
    /// Writes the "Levels" element under the save root; sends the play-time range events.
    bool WriteSave(TiXmlElement* parent);
    /// Reads the "Levels" element under the save root; 0 when it or its lists are missing.
    /// The records of lists, sets, levels and play times the catalogue does not have (a
    /// catalogue that failed to load has none) are kept as read, and WriteSave writes them
    /// back, so they are there again when the catalogue has them again.
    int ReadSave(const TiXmlElement* parent);
    /// Deletes every list (with its sets and levels) and every progress record.
    void Clear();

    // -- Current level -----------------------------------------------------------
    Level* GetCurrentLevel() const { return m_CurrentLevel; }
    /// Makes the level current (its set type and running index); nothing for null or a level without a set.
    void SetCurrentLevel(Level* level);
    /// Selects the level at the running index of the current set type (out of range: 0).
    Level* SetCurrentLevelIndex(int index);
    /// The current level's index in its own set; 0 without one.
    int GetCurrentLevelIndex();
    /// Copies the current level's name into buffer (256 bytes); nothing without a current level.
    void GetCurrentLevelName(char* buffer);
    /// Remembers the current level as the one the World state last set up.
    void RememberCurrentLevel();
    /// Counts a completed level.
    void CountLevelCompleted() { ++m_TotalLevelsCompleted; }
    /// Counts a failed level.
    void CountLevelFailed() { ++m_TotalLevelsFailed; }
    /// 1 when the current level's set type is "Runner".
    int IsCurrentLevelInRunnerSet() const;

    TypeId GetCurrentSetType() const { return m_CurrentSetType; }
    int32_t GetCurrentRunningIndex() const { return m_CurrentIndex; }
    int32_t GetCurrentListIndex() const { return m_CurrentListIndex; }
    /// The list of the current list index, or null.
    LevelList* GetCurrentLevelList() const;
    Level* GetLastLevel() const { return m_LastLevel; }
    /// The World that set the last level up is gone.
    void ForgetLastLevel() { m_LastLevel = nullptr; }
    int32_t GetLastListIndex() const { return m_LastListIndex; }
    int32_t GetTotalLevelsCompleted() const { return m_TotalLevelsCompleted; }
    int32_t GetTotalLevelsFailed() const { return m_TotalLevelsFailed; }

    // -- Lookups -----------------------------------------------------------------
    /// The first level of that name in the set of that type of a list of that name; null when none.
    Level* FindLevel(const char* listName, const TypeId& setType, const char* levelName) const;
    /// The first list of that DirectoryName; null for an empty name or none.
    LevelList* FindLevelList(const char* name) const;
    /// The list's index; -1 (logged "Can't find LevelList!") when it is not here.
    int GetLevelListIndex(const LevelList* list) const;
    int GetLevelListIndexByName(const char* name) const { return GetLevelListIndex(FindLevelList(name)); }
    /// The levels of the set type over all lists.
    int CountLevels(const TypeId& setType) const;
    /// The level at the running index of the set type; null beyond the end.
    Level* GetLevelByIndex(const TypeId& setType, int index) const;
    /// The level at an index of a list's set; null when any part is out of range.
    Level* GetLevel(int listIndex, const TypeId& setType, int indexInSet) const;
    /// The level's running index in its set type; when it is not found logs "Not a valid Level!"
    /// and answers the count of the levels of that type.
    int GetGlobalLevelIndex(const Level* level, const TypeId& setType) const;
    /// The level's index in its own set; 0 (logged "No valid Level!") when not found.
    int GetLevelIndex(const Level* level) const;
    /// The index in its set of the level FindLevel names; -1 (logged) when there is none.
    int GetLevelIndexOfLevel(const char* listName, const TypeId& setType, const char* levelName) const;
    /// The next level by running index (acrossLists) or within the current level's set.
    Level* GetNextLevel(bool acrossLists) const;

    const std::vector<LevelList*>& GetLevelLists() const { return m_Lists; }
    const std::map<TypeId, LevelSetProgress>& GetProgress() const { return m_Progress; }
    /// The progress record of a set type, or null.
    LevelSetProgress* FindProgress(const TypeId& setType);
    LeaderboardInfo& GetLeaderboardInfo() { return m_Leaderboard; }

    // -- Unlocking ---------------------------------------------------------------
    /// Sets the flag of GetNextLevel(acrossLists); false when there is none.
    bool UnlockNextLevel(bool unlocked, bool acrossLists);
    /// Sets every level's flag; when locking, the entry level is unlocked again.
    void SetAllLevelsUnlocked(bool unlocked);
    /// Unlocks the game flow's entry level or, without one, the first level of the first list.
    void UnlockEntryLevel();
    /// The first-start rule: with saving on only the entry level, otherwise every level.
    void UnlockAtFirstStart(bool saveEnabled);

    // -- Play time ---------------------------------------------------------------
    /// The World's per-step call: adds the engine's last frame time to the current set type.
    void UpdatePlayTime();
    /// Adds seconds to the current set type's play time; past a minute since the last report
    /// sends "PlayTimeInMinutes" with "GameMode".
    void AddPlayTime(float seconds);

    // -- Connections made by the game object ------------------------------------------
    /// The flow whose entry level UnlockEntryLevel uses (not owned; null: none).
    void SetGameFlow(const GameFlow* flow) { m_GameFlow = flow; }
    /// Where analytics events go (not owned; null: none are sent).
    void SetAnalyticsSink(LevelAnalyticsSink* sink) { m_Analytics = sink; }
    /// The play-time label table (not owned; null: no range events are sent).
    void SetPlayTimeLabels(const PlayTimeLabelTable* labels) { m_PlayTimeLabels = labels; }

private:
    bool ReadList(const TiXmlElement* listElement);
    void SendEvent(const char* name, const char* key, const char* value);
    void SendPlayTimeRangeEvents(LevelSetProgress* progress);

    std::map<TypeId, LevelSetProgress> m_Progress;
    /// The records the last ReadSave could not place, laid out as in the save: a "Levels"
    /// element with "LevelSetProgressData" and "LevelList" children. Null before a read.
    std::shared_ptr<TiXmlElement> m_UnplacedRecords;
    LeaderboardInfo m_Leaderboard;
    std::vector<LevelList*> m_Lists;
    TypeId m_CurrentSetType;
    int32_t m_CurrentIndex;
    int32_t m_CurrentListIndex;
    int32_t m_TotalLevelsCompleted;
    int32_t m_TotalLevelsFailed;
    Level* m_CurrentLevel;
    Level* m_LastLevel;
    int32_t m_LastListIndex;

    const GameFlow* m_GameFlow;
    LevelAnalyticsSink* m_Analytics;
    const PlayTimeLabelTable* m_PlayTimeLabels;
};
