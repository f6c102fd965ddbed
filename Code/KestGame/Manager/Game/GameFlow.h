#pragma once
// The game flow: the entry level of the game, where play goes before a level starts
// and after it has been won, and which levels a win unlocks. Read once from
// "Levels//GameFlow.xml" after the level catalogue; afterwards only consulted. The flow
// holds data; the level manager and the game object act on it (the two decisions
// below are the flow's half of the game object's level start and next-level steps).

#include "KestEngine/Base/Misc/KestTypeId.h"

#include <cstdint>
#include <string>
#include <vector>

class Level;
class LevelMgr;
class TiXmlElement;

/// One action of a state set.
class FlowAction
{
public:
    enum Kind
    {
        kGoToLevel = 0,
        kGoToCutscene = 1,
        kGoToTutorial = 2,
    };
    explicit FlowAction(int32_t kind) : m_Kind(kind) {}
    virtual ~FlowAction() {}
    int32_t GetKind() const { return m_Kind; }

protected:
    int32_t m_Kind;
};

/// Go to a level named by (list, set type, level).
class GoToLevelAction : public FlowAction
{
public:
    GoToLevelAction() : FlowAction(kGoToLevel) {}
    std::string m_LevelListDirName;
    std::string m_LevelName;
    TypeId m_LevelSetType;
};

/// Go to a cut scene (no effect on play).
class GoToCutsceneAction : public FlowAction
{
public:
    GoToCutsceneAction() : FlowAction(kGoToCutscene) {}
    std::string m_Name;
};

/// Go to a tutorial (no effect on play).
class GoToTutorialAction : public FlowAction
{
public:
    GoToTutorialAction() : FlowAction(kGoToTutorial) {}
    std::string m_Name;
};

/// The actions of one "OnPreLevelStart" or "OnLevelExit" set: GoToLevel actions first,
/// then GoToCutscene, then GoToTutorial, each group in file order; owns them.
class StateSet
{
public:
    StateSet() {}
    ~StateSet();
    StateSet(const StateSet&) = delete;
    StateSet& operator=(const StateSet&) = delete;

    /// Appends an element's actions in the order above.
    void ReadActions(const TiXmlElement* element);
    /// The last GoToLevel action, or null.
    const GoToLevelAction* GetLastGoToLevel() const;

    std::vector<FlowAction*> m_Actions;
};

/// A level that winning a flow entry's level unlocks.
class UnLockLevelAction
{
public:
    virtual ~UnLockLevelAction() {}
    /// Unlocks the level when the level manager has it; false when it does not.
    virtual bool Execute(LevelMgr* levels) const;

    std::string m_LevelListDirName;
    std::string m_LevelName;
    TypeId m_LevelSetType;
};

/// The flow of one level.
class FlowEntry
{
public:
    enum
    {
        kOnPreLevelStart = 0,
        kOnLevelExit = 1,
        kStateSetCount = 2,
    };

    FlowEntry();
    ~FlowEntry();
    FlowEntry(const FlowEntry&) = delete;
    FlowEntry& operator=(const FlowEntry&) = delete;

    /// Set 0 ("OnPreLevelStart") or 1 ("OnLevelExit"); null for another index.
    StateSet* GetStateSet(int index) const;
    /// Executes every unlock in file order.
    void ApplyUnlocks(LevelMgr* levels) const;

    std::vector<StateSet*> m_StateSets;
    std::vector<UnLockLevelAction*> m_Unlocks;
    std::string m_LevelListDirName;
    std::string m_LevelName;
    TypeId m_LevelSetType;
};

/// The index of a state-set name ("OnPreLevelStart" 0, "OnLevelExit" 1, any case); 3 (logged) otherwise.
int GetStateSetIndex(const char* name);

/// The game flow.
class GameFlow
{
public:
    GameFlow();
    ~GameFlow();
    GameFlow(const GameFlow&) = delete;
    GameFlow& operator=(const GameFlow&) = delete;

    /// Reads the flow file; the entry level is looked up in the level manager, which must
    /// hold the catalogue already. A file that cannot be opened answers false silently; a
    /// failed read keeps the entries read so far.
    bool Load(const char* path, const LevelMgr* levels);
    /// The first entry of that list, set type and level name (names without regard to case).
    FlowEntry* FindFlowEntry(const char* levelListName, const TypeId& setType, const char* levelName) const;
    /// The entry of the level manager's current level, or null.
    FlowEntry* FindCurrentFlowEntry(const LevelMgr* levels) const;
    /// The level the current level's entry sends play to when it has been won (the last
    /// GoToLevel of its "OnLevelExit"), when the level manager has it; null otherwise.
    Level* FindLevelAfterExit(const LevelMgr* levels) const;
    Level* GetEntryLevel() const { return m_EntryLevel; }
    /// Deletes every entry; the entry level is forgotten.
    void Clear();

    const std::vector<FlowEntry*>& GetEntries() const { return m_Entries; }

    /// Before the current level starts: with tutorials on and a current level other than the
    /// one the World state has loaded, the last GoToLevel of its "OnPreLevelStart" set names the
    /// level to play first. That level is unlocked, made current and answered; null when no
    /// redirect applies (the current level starts unchanged).
    Level* ApplyPreLevelRedirect(LevelMgr* levels, bool tutorialsEnabled, const Level* worldLoadedLevel) const;
    /// After the current level has been won: runs its entry's unlocks (or, without an entry,
    /// unlocks the next level by running index), picks the next level (the last GoToLevel of
    /// "OnLevelExit", else the next by running index) and, when that level may be played (no
    /// set, in the current list, or unlocked), makes it current and answers it. Null: the
    /// game is complete.
    Level* ChooseLevelAfterWin(LevelMgr* levels) const;

private:
    std::vector<FlowEntry*> m_Entries;
    Level* m_EntryLevel;
};
