#pragma once
// The level record as the level catalogue sees it: a level belongs to one level
// set, knows its name, path, music track, duration and entry fee, keeps the
// player's progress (unlocked, completed, attempted, high score, continues) and
// reads and writes that progress as its "Level" save element. Level classes are
// created by class name through NodeTypeRegistry<Level>; the tile-map levels and
// the hunt game's levels derive from this class.

#include "KestEngine/Base/Misc/KestNode.h"

#include <cstdint>
#include <string>

class LevelSet;
class TiXmlElement;

/// Longest name, path or track text a level keeps (the catalogue's buffers hold 256 bytes).
enum { kLevelTextMax = 255 };

/// A leaderboard named by a catalogue entry.
struct LeaderboardInfo
{
    std::string name;
    int32_t scoreloopGameMode = -1;
};

/// Registers a leaderboard with the online services; the game connects it at start-up.
typedef void (*LeaderboardRegistrationHook)(const LeaderboardInfo& info);
/// Sets the hook (null: leaderboards are read but registered nowhere); answers the previous one.
LeaderboardRegistrationHook SetLeaderboardRegistrationHook(LeaderboardRegistrationHook hook);

/// Reads the element's "LeaderboardInfo" child ("Name", "ScoreloopGameMode") into info and
/// registers a leaderboard that has a name or a mode of 0 or more. A missing child is logged
/// and answers false; info is then unchanged.
bool ReadLeaderboardInfo(LeaderboardInfo* info, const TiXmlElement* element);

/// The level record.
class Level : public KestNode
{
public:
    Level();
    ~Level() override;

    /// The type id of the base class {hash of "Level", 0}; a level class registers under the
    /// hash of its own class name (RegisterLevelClass).
    static const TypeId* StaticType();
    const TypeId* GetType() const override { return StaticType(); }

    /// Stores the texts (each at most kLevelTextMax characters; longer ones are refused),
    /// the duration, the entry fee and the owning set. Answers 0 and logs "Needs to be part
    /// of a level set" without a set. A level always starts locked: the catalogue's unlocked
    /// value is offered to derived classes but the record does not take it.
    virtual int Init(LevelSet* set, const char* path, const char* name, const char* musicTrackName, float duration,
                     int32_t entryFee, bool unlocked);

    /// Reads the record's attributes from its "Level" save element; 0 for a missing element.
    virtual int ReadSaveData(const TiXmlElement* element);
    /// Writes "LevelName", "Unlocked", "Completed", "Attempted", "HiScore" and the continue
    /// counters into the element; 0 for a missing element.
    virtual int WriteSaveData(TiXmlElement* element) const;

    const char* GetLevelName() const { return m_Name.c_str(); }
    const char* GetPath() const { return m_Path.c_str(); }
    const char* GetMusicTrackName() const { return m_MusicTrackName.c_str(); }
    float GetDuration() const { return m_Duration; }
    int32_t GetEntryFee() const { return m_EntryFee; }
    LevelSet* GetLevelSet() const { return m_Set; }

    bool IsUnlocked() const { return m_bUnlocked; }
    void SetUnlocked(bool unlocked) { m_bUnlocked = unlocked; }
    bool IsCompleted() const { return m_bCompleted; }
    void SetCompleted(bool completed) { m_bCompleted = completed; }
    bool IsAttempted() const { return m_bAttempted; }
    void SetAttempted(bool attempted) { m_bAttempted = attempted; }
    int32_t GetHiScore() const { return m_HiScore; }
    void SetHiScore(int32_t score) { m_HiScore = score; }
    int32_t GetContinuesUsed() const { return m_ContinuesUsed; }
    void SetContinuesUsed(int32_t count) { m_ContinuesUsed = count; }
    int32_t GetContinuesOfferedAndNotUsed() const { return m_ContinuesOfferedAndNotUsed; }
    void SetContinuesOfferedAndNotUsed(int32_t count) { m_ContinuesOfferedAndNotUsed = count; }
    int32_t GetContinuesOfferedAndNotAffordable() const { return m_ContinuesOfferedAndNotAffordable; }
    void SetContinuesOfferedAndNotAffordable(int32_t count) { m_ContinuesOfferedAndNotAffordable = count; }

    LeaderboardInfo& GetLeaderboardInfo() { return m_Leaderboard; }
    const LeaderboardInfo& GetLeaderboardInfo() const { return m_Leaderboard; }

protected:
    std::string m_Name;
    std::string m_Path;
    std::string m_MusicTrackName;
    float m_Duration;
    int32_t m_EntryFee;
    LevelSet* m_Set;
    bool m_bUnlocked;
    bool m_bCompleted;
    bool m_bAttempted;
    int32_t m_HiScore;
    int32_t m_ContinuesUsed;
    int32_t m_ContinuesOfferedAndNotUsed;
    int32_t m_ContinuesOfferedAndNotAffordable;
    LeaderboardInfo m_Leaderboard;
};

/// The id under which a level class is registered and named in the catalogue's "Type".
inline TypeId LevelClassId(const char* className)
{
    return TypeId(Fnv1aString(className), 0);
}

/// Registers level class T under the hash of its class name in NodeTypeRegistry<Level>.
/// Call from a start-up registration function.
template <class T>
bool RegisterLevelClass(const char* className)
{
    return RegisterNodeType<T, Level>(LevelClassId(className));
}
