#pragma once
// The fields of the player's files, each described once for its writer, its reader and the
// start's judge of the files.
//
// The slot file ("SaveSlot%d.xml"): every attribute is a field on an element (named by its
// parent's tag and its own), of a kind and a range. The writer prints the value through its
// field, the reader reads it through it, and the judge holds the file to it: a value the reader
// would clamp, zero or refuse, a number printed otherwise than the writer prints it, or an
// attribute on an element that does not carry it is not the progress that was saved, and the
// next save would write the change over the backups.
//
// The descriptive files saved with the slot (Inventory.xml, Missions.xml, ActiveMissions.xml) are
// described by their nodes' properties, which their writer, reader and judge all visit; what they
// add here are the keys of their records, as the slot's levels and lists have theirs: a record
// that holds the key of another before it is a record the reader would drop or double.

#include <cstddef>
#include <cstdint>

class TiXmlElement;

enum class SaveFieldKind
{
    Text,        // any text
    TruthWord,   // written "true" or "false"; read also as "1" or "0"
    TruthDigit,  // written "1" or "0"; read also as "true" or "false"
    Int,         // "%d", within the range
    Unsigned,    // "%u", within the range
    Float,       // "%f", within the range
};

struct SaveField
{
    const char* parent;     // the tag of the element's parent
    const char* element;    // the element's tag
    const char* attribute;  // the attribute's name
    SaveFieldKind kind;
    double least;  // the range of a number the reader takes as it is
    double most;
};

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

/// Whether the text is one the field's writer prints: the reader takes it as it stands.
bool IsWrittenSaveValue(const SaveField& field, const char* text);

/// The slot's field of that attribute on an element of that tag under that parent; null when
/// there is none. described: whether the element of that tag is described under that parent
/// (every attribute it carries is then one of its fields); known: whether its tag is described
/// under any parent.
const SaveField* FindSlotField(const char* parent, const char* element, const char* attribute, bool* described,
                               bool* known);

/// The key of one kind of record: no two records of that tag under one parent hold the same
/// value of it (a null tag: any element that carries the key).
struct SaveRecordKey
{
    const char* element;
    const char* key;
};

/// The record keys of the player's file of that name (the slot's under "SaveSlot%d.xml"); count
/// receives their number (0 for a file without keys).
const SaveRecordKey* SaveRecordKeysOf(const char* fileName, size_t* count);

/// Whether the records below the element, at every depth, each hold a key of their own among
/// their siblings.
bool SaveRecordsAreOneOfEach(const TiXmlElement* element, const SaveRecordKey* keys, size_t count);
