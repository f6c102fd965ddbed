#pragma once
// The fields of the player's files, each described once for its writer, its reader and the
// start's judge of the files.
//
// The slot file ("SaveSlot%d.xml") is described whole: every element it may hold (under which
// parent, how many of it one parent holds, whether every save writes it) and every attribute as
// a field on its element (of a kind and a range). The game framework's elements are here, and
// the hunt game's own ("ThemeSelect" and its themes, "Collectables" of a hunt's level) with them.
// The writer names its elements and prints its values through this description, the reader
// reads through it, and the judge holds the file to it: an element it does not describe, a
// block there twice, a record that holds the key of another beside it, a value the reader would
// clamp, zero or refuse, a number printed otherwise than the writer prints it or an attribute on
// an element that does not carry it is not the progress that was saved, and the next save would
// write the change over the backups.
//
// The descriptive files saved with the slot (Inventory.xml, Missions.xml, ActiveMissions.xml) are
// described by their nodes' properties, which their writer, reader and judge all visit; what they
// add here are the keys of their records, as the slot's records have theirs: a record that holds
// the key of another before it is a record the reader would drop or double.

#include <cstddef>
#include <cstdint>

class TiXmlElement;

/// An element of the slot, under the element its parent is (null for the root).
struct SaveElement
{
    const SaveElement* parent;
    const char* tag;
    int most;     // how many of it one parent holds: 1 for a block, kSaveRecords for records
    bool always;  // every save writes it under its parent: a slot without it lost a part
};

/// SaveElement::most of an element one parent holds any number of (records, lists).
constexpr int kSaveRecords = 0;

enum class SaveFieldKind
{
    Text,        // any text
    Name,        // any text, naming its record without regard to case (a level's, a level list's)
    TruthWord,   // written "true" or "false"; read also as "1" or "0"
    TruthDigit,  // written "1" or "0"; read also as "true" or "false"
    Int,         // "%d", within the range
    Unsigned,    // "%u", within the range
    Float,       // "%f", within the range
};

enum class SaveFieldRole
{
    Kept,    // read when it is there
    Always,  // every save writes it on its element: an element without it lost a part
    Key,     // the key of its element's records: no two under one parent hold the same value
};

struct SaveField
{
    const SaveElement* element;
    const char* attribute;  // the attribute's name
    SaveFieldKind kind;
    double least;  // the range of a number the reader takes as it is
    double most;
    SaveFieldRole role;
};

/// The hunt game's themes on its theme-select page and the card markers each keeps.
constexpr int kSlotThemeCount = 4;
constexpr int kSlotThemeMarkerCount = 4;

/// The slot's elements, in the order of the file.
namespace SlotElements
{
extern const SaveElement SaveSlot;
extern const SaveElement GameBase, ProgressData, PushNotificationInformation, RateMyAppInformation, CompletionInfo,
    AnalyticsInfo;
extern const SaveElement GameOptions, Version, Music, SFX, ControlMethod;
extern const SaveElement CharacterResourceManager, CharacterDefinition;
extern const SaveElement CharacterMgr, Characters;
extern const SaveElement Levels, LevelSetProgressData, ProgressLevelSet, LevelList, ListLevelSet, Level,
    CheckPointsPassed, CheckPoint, Collectables;
extern const SaveElement AchievementMgr, Achievement;
extern const SaveElement Tutorials, Dismissed;
extern const SaveElement ThemeSelect, Theme[kSlotThemeCount], ThemeMarker[kSlotThemeCount], BountyBoard;
}  // namespace SlotElements

/// The slot's fields, in the order of the file.
namespace SlotFields
{
extern const SaveField Offset, InstallTimeHigh, InstallTimeLow;
extern const SaveField HaveRequestedPushAccess, PushLastOfferTimeHigh, PushLastOfferTimeLow, NumberOfOffers;
extern const SaveField RateLastOfferTimeHigh, RateLastOfferTimeLow, UserResponse, NumberOfTimesPrompted;
extern const SaveField TotalPlayTime, LastMissionCompleteTime, PlayingTimeRangeIndex;
extern const SaveField AnalyticsRegistered, PushNotificationsRegistered;
extern const SaveField VersionNumber, MusicVolume, SfxVolume, ControlMethodType;
extern const SaveField DefinitionName, DefinitionLocked;
extern const SaveField NumKilled;
extern const SaveField TotalLevelsCompleted, TotalLevelsFailed;
extern const SaveField ProgressSetName, ProgressSetPlayTime, ProgressSetRangeIndex;
extern const SaveField ListDirectoryName, ListSetType;
extern const SaveField LevelName, LevelUnlocked, LevelCompleted, LevelAttempted, LevelHiScore, LevelContinuesUsed,
    LevelContinuesOfferedAndNotUsed, LevelContinuesOfferedAndNotAffordable, CheckPointX, CheckPointY;
extern const SaveField MissionGuid, MissionAttempts;
extern const SaveField DismissedFolder;
extern const SaveField ThemeMarkerMissionIndex[kSlotThemeCount];
extern const SaveField BountyBoardTutorialPlayed;
}  // namespace SlotFields

/// Sets the attribute as the field's writer prints the value.
void WriteSaveField(TiXmlElement* element, const SaveField& field, int32_t value);
void WriteSaveField(TiXmlElement* element, const SaveField& field, uint32_t value);
void WriteSaveField(TiXmlElement* element, const SaveField& field, float value);
void WriteSaveField(TiXmlElement* element, const SaveField& field, bool value);
void WriteSaveField(TiXmlElement* element, const SaveField& field, const char* text);

/// Reads the attribute through its field. False, the value untouched, when the element or the
/// attribute is missing; a number beyond the field's range is clamped, a text that is no number
/// (or no truth) refused and the value kept, each logged with the element's and field's names.
bool ReadSaveField(const TiXmlElement* element, const SaveField& field, int32_t* value);
bool ReadSaveField(const TiXmlElement* element, const SaveField& field, uint32_t* value);
bool ReadSaveField(const TiXmlElement* element, const SaveField& field, float* value);
bool ReadSaveField(const TiXmlElement* element, const SaveField& field, bool* value);
/// The text of a text field; null when the element or the attribute is missing.
const char* ReadSaveText(const TiXmlElement* element, const SaveField& field);

/// Whether the text is one the field's writer prints: the reader takes it as it stands.
bool IsWrittenSaveValue(const SaveField& field, const char* text);

/// Whether the slot's root reads as the description says it was written: every element one the
/// description has under its parent, a block at most once and a list at most as long as it is,
/// every part each save writes there, every attribute a field of its element with a value its
/// writer prints, no record holding the key of another beside it and no text between elements.
/// Its time is in proportion to the number of elements and attributes.
bool SlotReadsAsWritten(const TiXmlElement* root);

/// The key of one kind of record: no two records of that tag under one parent hold the same
/// value of it (a null tag: any element that carries the key).
struct SaveRecordKey
{
    const char* element;
    const char* key;
};

/// The record keys of the descriptive player file of that name (the slot's are its fields'
/// keys); count receives their number (0 for a file without keys).
const SaveRecordKey* SaveRecordKeysOf(const char* fileName, size_t* count);

/// Whether the records below the element, at every depth, each hold a key of their own among
/// their siblings.
bool SaveRecordsAreOneOfEach(const TiXmlElement* element, const SaveRecordKey* keys, size_t count);
