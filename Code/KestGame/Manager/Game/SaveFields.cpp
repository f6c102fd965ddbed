/*
 * Describes the XML of a save slot in two tables, one of elements and one of attributes, and works
 * from them. The writers and readers take a SaveField and move one value to or from an attribute,
 * in the form and limits the field states. SlotReadsAsWritten walks a parsed slot beside the same
 * tables and accepts it only when every element and attribute is described, correctly placed and
 * printed as a writer prints it, with no part missing that each save writes. For three other
 * files, which have no such description, SaveRecordKeysOf gives the keys of their records and
 * SaveRecordsAreOneOfEach looks for repeats.
 */
#include "KestGame/Manager/Game/SaveFields.h"

#include "KestEngine/Base/Misc/KestCheckedNumber.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestGame/Manager/LevelSet/LevelMgr.h"

#include <tinyxml.h>

#include <cctype>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace
{
// The limits are doubles because one pair of members in SaveField serves signed, unsigned and
// float fields. A double holds each 32-bit integer exactly, so casting a limit back to its own
// type loses nothing.
constexpr double kMostInt = 2147483647.0;
constexpr double kLeastInt = -2147483648.0;
constexpr double kMostUnsigned = 4294967295.0;

// An element its parent holds at most once. Pass always as true only when each save writes it,
// even with nothing to tell, since a slot without it is then refused. The parent's address is
// kept, so the parent must be an object that lives as long as the table.
constexpr SaveElement Block(const SaveElement& parent, const char* tag, bool always = false)
{
    return SaveElement{&parent, tag, 1, always};
}

// An element that may repeat under its parent. With the default kSaveRecords the number is not
// limited; any other value is the most one parent may hold. It is never demanded, so a parent with
// no records passes.
constexpr SaveElement Records(const SaveElement& parent, const char* tag, int most = kSaveRecords)
{
    return SaveElement{&parent, tag, most, false};
}

// An attribute that may be absent but must hold a proper value when it is there. The limits count
// only for number kinds. For those the defaults are a real range of 0 to 0, so a number field must
// be given its own limits unless 0 is the one value it may hold.
constexpr SaveField Field(const SaveElement& element, const char* attribute, SaveFieldKind kind, double least = 0,
                          double most = 0, SaveFieldRole role = SaveFieldRole::Kept)
{
    return SaveField{&element, attribute, kind, least, most, role};
}

// An attribute that each save writes on its element: ElementReadsAsWritten counts these and
// refuses an element that lacks one. Giving this role to a new field therefore refuses slots saved
// before the field existed; use Field for one that older slots lack.
constexpr SaveField Always(const SaveElement& element, const char* attribute, SaveFieldKind kind, double least = 0,
                           double most = 0)
{
    return SaveField{&element, attribute, kind, least, most, SaveFieldRole::Always};
}

// The attribute that tells a record from its siblings: ChildTally refuses a second record with the
// same key under one parent. The same key under another parent is no repeat.
constexpr SaveField Key(const SaveElement& element, const char* attribute, SaveFieldKind kind, double least = 0,
                        double most = 0)
{
    return SaveField{&element, attribute, kind, least, most, SaveFieldRole::Key};
}
}  // namespace

namespace SlotElements
{
// The root has no parent, and no lookup by parent leads to it, so SlotReadsAsWritten compares its
// tag itself.
const SaveElement SaveSlot = {nullptr, "SaveSlot", 1, true};
const SaveElement GameBase = Block(SaveSlot, "GameBase", true);
const SaveElement ProgressData = Block(GameBase, "ProgressData", true);
const SaveElement PushNotificationInformation = Block(GameBase, "PushNotificationInformation", true);
const SaveElement RateMyAppInformation = Block(GameBase, "RateMyAppInformation", true);
const SaveElement CompletionInfo = Block(GameBase, "CompletionInfo", true);
const SaveElement AnalyticsInfo = Block(GameBase, "AnalyticsInfo", true);
const SaveElement GameOptions = Block(SaveSlot, "GameOptions", true);
const SaveElement Version = Block(GameOptions, "Version", true);
const SaveElement Music = Block(GameOptions, "Music", true);
const SaveElement SFX = Block(GameOptions, "SFX", true);
const SaveElement ControlMethod = Block(GameOptions, "ControlMethod", true);
const SaveElement CharacterResourceManager = Block(SaveSlot, "CharacterResourceManager");
const SaveElement CharacterDefinition = Records(CharacterResourceManager, "CharacterDefinition");
const SaveElement CharacterMgr = Block(SaveSlot, "CharacterMgr", true);
const SaveElement Characters = Block(CharacterMgr, "Characters", true);
// The levels' records (LevelMgr::WriteSave, Level::WriteSave).
const SaveElement Levels = Block(SaveSlot, "Levels", true);
const SaveElement LevelSetProgressData = Block(Levels, "LevelSetProgressData");
// This tag is also used under LevelList (ListLevelSet). The two are told apart by their parent
// alone, and they carry different fields.
const SaveElement ProgressLevelSet = Records(LevelSetProgressData, "LevelSet");
const SaveElement LevelList = Records(Levels, "LevelList");
const SaveElement ListLevelSet = Records(LevelList, "LevelSet");
const SaveElement Level = Records(ListLevelSet, "Level");
const SaveElement CheckPointsPassed = Block(Level, "CheckPointsPassed");
const SaveElement CheckPoint = Records(CheckPointsPassed, "CheckPoint");
// A hunt's level (DabbetHunterStory::WriteSave) writes it empty.
const SaveElement Collectables = Block(Level, "Collectables");
// The missions' attempts (MissionManager::WriteSaveNode).
const SaveElement AchievementMgr = Block(SaveSlot, "AchievementMgr");
const SaveElement Achievement = Records(AchievementMgr, "Achievement");
// The tutorials read to their end (none: no element).
const SaveElement Tutorials = Block(SaveSlot, "Tutorials");
const SaveElement Dismissed = Records(Tutorials, "Dismissed");
// The hunt game's theme-select page (DabbetHunterFrontEndPageThemeSelect::WriteSaveElement).
const SaveElement ThemeSelect = Block(SaveSlot, "ThemeSelect");
// The entries are written out by hand. If kSlotThemeCount grows, the new ones must be added here,
// in ThemeMarker, in ThemeMarkerMissionIndex and in both lists below, or they stay zeroed and the
// slot's check does not know them.
const SaveElement Theme[kSlotThemeCount] = {Block(ThemeSelect, "Theme0"), Block(ThemeSelect, "Theme1"),
                                            Block(ThemeSelect, "Theme2"), Block(ThemeSelect, "Theme3")};
const SaveElement ThemeMarker[kSlotThemeCount] = {
    Records(Theme[0], "LevelMarker", kSlotThemeMarkerCount), Records(Theme[1], "LevelMarker", kSlotThemeMarkerCount),
    Records(Theme[2], "LevelMarker", kSlotThemeMarkerCount), Records(Theme[3], "LevelMarker", kSlotThemeMarkerCount)};
const SaveElement BountyBoard = Block(ThemeSelect, "BountyBoard");
}  // namespace SlotElements

namespace SlotFields
{
namespace E = SlotElements;
using Kind = SaveFieldKind;

const SaveField Offset = Always(E::ProgressData, "Offset", Kind::Int, kLeastInt, kMostInt);
// With limits of 0 and 0 the attribute may be left out, but when present it must read "0". The low
// half beside it is written by each save and may be any signed 32-bit number.
const SaveField InstallTimeHigh = Field(E::ProgressData, "InstallTimeHigh", Kind::Int, 0, 0);
const SaveField InstallTimeLow = Always(E::ProgressData, "InstallTimeLow", Kind::Int, kLeastInt, kMostInt);
const SaveField HaveRequestedPushAccess = Always(E::PushNotificationInformation, "HaveRequestedPushAccess",
                                                 Kind::TruthWord);
const SaveField PushLastOfferTimeHigh = Field(E::PushNotificationInformation, "LastOfferTimeHigh", Kind::Int, 0, 0);
const SaveField PushLastOfferTimeLow = Field(E::PushNotificationInformation, "LastOfferTimeLow", Kind::Int, kLeastInt,
                                             kMostInt);
const SaveField NumberOfOffers = Always(E::PushNotificationInformation, "NumberOfOffers", Kind::Int, 0, kMostInt);
// The attribute has the same name as the one on PushNotificationInformation. FindSlotField
// compares the element as well as the name, so each keeps its own description.
const SaveField RateLastOfferTimeHigh = Field(E::RateMyAppInformation, "LastOfferTimeHigh", Kind::Int, 0, 0);
const SaveField RateLastOfferTimeLow = Field(E::RateMyAppInformation, "LastOfferTimeLow", Kind::Int, kLeastInt,
                                             kMostInt);
// 0 none, 1 accepted, 2 declined, 3 later.
const SaveField UserResponse = Always(E::RateMyAppInformation, "UserResponse", Kind::Int, 0, 3);
const SaveField NumberOfTimesPrompted = Always(E::RateMyAppInformation, "NumberOfTimesUserHasBeenPrompted", Kind::Int,
                                               0, kMostInt);
const SaveField TotalPlayTime = Always(E::CompletionInfo, "TotalPlayTime", Kind::Float, 0, kMaxPlayTimeSeconds);
const SaveField LastMissionCompleteTime = Always(E::CompletionInfo, "LastMissionCompleteTime", Kind::Float, 0,
                                                 kMaxPlayTimeSeconds);
const SaveField PlayingTimeRangeIndex = Always(E::CompletionInfo, "playingTimeRangeIndex", Kind::Int, -1, kMostInt);
const SaveField AnalyticsRegistered = Always(E::AnalyticsInfo, "AnalyticsRegistered", Kind::TruthDigit);
const SaveField PushNotificationsRegistered = Always(E::AnalyticsInfo, "PushNotificationsRegistered", Kind::TruthDigit);
const SaveField VersionNumber = Always(E::Version, "Number", Kind::Float, 0, FLT_MAX);
const SaveField MusicVolume = Always(E::Music, "Volume", Kind::Float, 0, 1);
const SaveField SfxVolume = Always(E::SFX, "Volume", Kind::Float, 0, 1);
const SaveField ControlMethodType = Always(E::ControlMethod, "Type", Kind::Text);
const SaveField DefinitionName = Key(E::CharacterDefinition, "DefinitionName", Kind::Text);
const SaveField DefinitionLocked = Field(E::CharacterDefinition, "Locked", Kind::TruthWord);
const SaveField NumKilled = Always(E::Characters, "NumKilled", Kind::Int, 0, kMostInt);
const SaveField TotalLevelsCompleted = Always(E::Levels, "TotalLevelsCompleted", Kind::Int, 0, kMostInt);
const SaveField TotalLevelsFailed = Always(E::Levels, "TotalLevelsFailed", Kind::Int, 0, kMostInt);
// Despite the attribute's name the value is a number, so it is held to the one spelling "%d"
// prints.
const SaveField ProgressSetName = Key(E::ProgressLevelSet, "Name", Kind::Int, kLeastInt, kMostInt);
const SaveField ProgressSetPlayTime = Field(E::ProgressLevelSet, "TotalPlayTime", Kind::Float, 0, kMaxPlayTimeSeconds);
const SaveField ProgressSetRangeIndex = Field(E::ProgressLevelSet, "playingTimeRangeIndex", Kind::Int, -1, kMostInt);
// Kind Name rather than Text: as a key it is compared without regard to case, so "Forest" and
// "forest" in one parent are the same record.
const SaveField ListDirectoryName = Key(E::LevelList, "DirectoryName", Kind::Name);
const SaveField ListSetType = Key(E::ListLevelSet, "Type", Kind::Int, kLeastInt, kMostInt);
const SaveField LevelName = Key(E::Level, "LevelName", Kind::Name);
const SaveField LevelUnlocked = Field(E::Level, "Unlocked", Kind::TruthDigit);
const SaveField LevelCompleted = Field(E::Level, "Completed", Kind::TruthDigit);
const SaveField LevelAttempted = Field(E::Level, "Attempted", Kind::TruthDigit);
const SaveField LevelHiScore = Field(E::Level, "HiScore", Kind::Int, 0, kMostInt);
const SaveField LevelContinuesUsed = Field(E::Level, "ContinuesUsed", Kind::Int, 0, kMostInt);
const SaveField LevelContinuesOfferedAndNotUsed = Field(E::Level, "ContinuesOfferedAndNotUsed", Kind::Int, 0, kMostInt);
const SaveField LevelContinuesOfferedAndNotAffordable = Field(E::Level, "ContinuesOfferedAndNotAffordable",
                                                              Kind::Int, 0, kMostInt);
const SaveField CheckPointX = Field(E::CheckPoint, "GridPositionX", Kind::Int, kLeastInt, kMostInt);
const SaveField CheckPointY = Field(E::CheckPoint, "GridPositionY", Kind::Int, kLeastInt, kMostInt);
const SaveField MissionGuid = Key(E::Achievement, "Guid", Kind::Unsigned, 0, kMostUnsigned);
const SaveField MissionAttempts = Field(E::Achievement, "Attempts", Kind::Int, 0, kMostInt);
const SaveField DismissedFolder = Key(E::Dismissed, "Folder", Kind::Text);
// -1: an empty card slot.
const SaveField ThemeMarkerMissionIndex[kSlotThemeCount] = {
    Field(E::ThemeMarker[0], "MissionIndex", Kind::Int, -1, kMostInt),
    Field(E::ThemeMarker[1], "MissionIndex", Kind::Int, -1, kMostInt),
    Field(E::ThemeMarker[2], "MissionIndex", Kind::Int, -1, kMostInt),
    Field(E::ThemeMarker[3], "MissionIndex", Kind::Int, -1, kMostInt)};
const SaveField BountyBoardTutorialPlayed = Field(E::BountyBoard, "TutorialPlayed", Kind::TruthDigit);
}  // namespace SlotFields

namespace
{
using namespace SlotFields;  // and E, the elements

// Each element described above must be listed here as well, because the lookups go through this
// list and not the constants. One left out counts as unknown, and a slot that holds it is refused.
const SaveElement* const kSlotElements[] = {
    &E::SaveSlot, &E::GameBase, &E::ProgressData, &E::PushNotificationInformation, &E::RateMyAppInformation,
    &E::CompletionInfo, &E::AnalyticsInfo, &E::GameOptions, &E::Version, &E::Music, &E::SFX, &E::ControlMethod,
    &E::CharacterResourceManager, &E::CharacterDefinition, &E::CharacterMgr, &E::Characters, &E::Levels,
    &E::LevelSetProgressData, &E::ProgressLevelSet, &E::LevelList, &E::ListLevelSet, &E::Level, &E::CheckPointsPassed,
    &E::CheckPoint, &E::Collectables, &E::AchievementMgr, &E::Achievement, &E::Tutorials, &E::Dismissed,
    &E::ThemeSelect, &E::Theme[0], &E::Theme[1], &E::Theme[2], &E::Theme[3], &E::ThemeMarker[0], &E::ThemeMarker[1],
    &E::ThemeMarker[2], &E::ThemeMarker[3], &E::BountyBoard,
};

// The same rule as for the elements: an attribute whose field is not listed is unknown, and its
// element is refused. The order does not matter, since each search goes by element and attribute
// name.
const SaveField* const kSlotFields[] = {
    &Offset, &InstallTimeHigh, &InstallTimeLow, &HaveRequestedPushAccess, &PushLastOfferTimeHigh,
    &PushLastOfferTimeLow, &NumberOfOffers, &RateLastOfferTimeHigh, &RateLastOfferTimeLow, &UserResponse,
    &NumberOfTimesPrompted, &TotalPlayTime, &LastMissionCompleteTime, &PlayingTimeRangeIndex, &AnalyticsRegistered,
    &PushNotificationsRegistered, &VersionNumber, &MusicVolume, &SfxVolume, &ControlMethodType, &DefinitionName,
    &DefinitionLocked, &NumKilled, &TotalLevelsCompleted, &TotalLevelsFailed, &ProgressSetName, &ProgressSetPlayTime,
    &ProgressSetRangeIndex, &ListDirectoryName, &ListSetType, &LevelName, &LevelUnlocked, &LevelCompleted,
    &LevelAttempted, &LevelHiScore, &LevelContinuesUsed, &LevelContinuesOfferedAndNotUsed,
    &LevelContinuesOfferedAndNotAffordable, &CheckPointX, &CheckPointY, &MissionGuid, &MissionAttempts,
    &DismissedFolder, &ThemeMarkerMissionIndex[0], &ThemeMarkerMissionIndex[1], &ThemeMarkerMissionIndex[2],
    &ThemeMarkerMissionIndex[3], &BountyBoardTutorialPlayed,
};

// Items are the children of a category, each under its own "x%d" tag.
const SaveRecordKey kInventoryKeys[] = {{nullptr, "ItemName"}};
const SaveRecordKey kProgressKeys[] = {{"AchievementGroupSaveDataItem", "Guid"}, {"AchievementSaveDataItem", "Guid"}};
// A contract's rewards and weapon requirements are one of each class; its conditions, of one class
// or more, each have a Guid of their own.
const SaveRecordKey kContractKeys[] = {
    {"Achievement", "Guid"}, {"Condition", "Guid"}, {"AchievementReward", "Name"}, {"AchievementActivation", "Name"}};

// T must suit the field's kind, because the limits are cast to it. Reading a field whose most is
// 4294967295 as int32_t would cast a number that type cannot hold, which C++ leaves undefined.
template <class T>
bool ReadNumberField(const TiXmlElement* element, const SaveField& field, T* value)
{
    return ReadCheckedAttribute<T>(element, field.attribute, T(field.least), T(field.most), value);
}

/// The text a number is printed as by the field's writer.
std::string Printed(const SaveField& field, double value)
{
    // Room for the longest text: FLT_MAX through "%f" is 39 digits, a point and 6 decimals, 46
    // characters and the end mark.
    char text[64];
    // The field's kind picks the format, not the type the caller passed: 3 given to a Float field
    // is printed "3.000000". IsWrittenSaveValue compares with this same text, so changing a format
    // here refuses slots already saved with the old one.
    switch (field.kind)
    {
    case SaveFieldKind::Int:
        std::snprintf(text, sizeof(text), "%d", int(value));
        break;
    case SaveFieldKind::Unsigned:
        std::snprintf(text, sizeof(text), "%u", unsigned(value));
        break;
    default:
        std::snprintf(text, sizeof(text), "%f", double(float(value)));
        break;
    }
    return text;
}

// Takes both spellings for both truth kinds, as the bool reader does, though the writer uses just
// one for each kind.
bool IsTruth(const char* text)
{
    return std::strcmp(text, "true") == 0 || std::strcmp(text, "false") == 0 || std::strcmp(text, "1") == 0 ||
           std::strcmp(text, "0") == 0;
}
}  // namespace

// The number is printed as given, without a look at the field's limits. The caller must keep it
// within them, or the slot will not pass IsWrittenSaveValue when it is read again.
void WriteSaveField(TiXmlElement* element, const SaveField& field, int32_t value)
{
    element->SetAttribute(field.attribute, Printed(field, double(value)).c_str());
}

void WriteSaveField(TiXmlElement* element, const SaveField& field, uint32_t value)
{
    element->SetAttribute(field.attribute, Printed(field, double(value)).c_str());
}

void WriteSaveField(TiXmlElement* element, const SaveField& field, float value)
{
    element->SetAttribute(field.attribute, Printed(field, double(value)).c_str());
}

void WriteSaveField(TiXmlElement* element, const SaveField& field, bool value)
{
    // TruthDigit is printed as a digit, and a field of another kind gets the words. The reader
    // takes either, so the choice matters only for the text in the file.
    if (field.kind == SaveFieldKind::TruthDigit)
        element->SetAttribute(field.attribute, value ? "1" : "0");
    else
        element->SetAttribute(field.attribute, value ? "true" : "false");
}

void WriteSaveField(TiXmlElement* element, const SaveField& field, const char* text)
{
    // A null text is written as an empty attribute, not left out, so an Always field is there even
    // when the caller has no words for it.
    element->SetAttribute(field.attribute, text ? text : "");
}

bool ReadSaveField(const TiXmlElement* element, const SaveField& field, int32_t* value)
{
    return ReadNumberField(element, field, value);
}

bool ReadSaveField(const TiXmlElement* element, const SaveField& field, uint32_t* value)
{
    return ReadNumberField(element, field, value);
}

bool ReadSaveField(const TiXmlElement* element, const SaveField& field, float* value)
{
    return ReadNumberField(element, field, value);
}

// Returns whether the attribute is there, not whether it was understood. On a word that is neither
// true nor false it logs, leaves the value as the caller set it and still returns true, so the
// caller must put its default in first.
bool ReadSaveField(const TiXmlElement* element, const SaveField& field, bool* value)
{
    const char* text = element ? element->Attribute(field.attribute) : nullptr;
    if (!text || !value)
        return false;
    if (std::strcmp(text, "true") == 0 || std::strcmp(text, "1") == 0)
        *value = true;
    else if (std::strcmp(text, "false") == 0 || std::strcmp(text, "0") == 0)
        *value = false;
    else
        KestLog(3, "ERROR: The save's %s %s \"%s\" is neither true nor false; %s is kept", element->Value(),
                field.attribute, text, *value ? "true" : "false");
    return true;
}

// Null means the attribute is absent; an empty text means it is there with nothing in it. The text
// belongs to the element, so copy it if it must outlive the document or a change to the attribute.
const char* ReadSaveText(const TiXmlElement* element, const SaveField& field)
{
    return element ? element->Attribute(field.attribute) : nullptr;
}

// Stricter than the readers: a number must be within its limits and also print back to exactly the
// same text. This catches a damaged file whose numbers can still be parsed.
bool IsWrittenSaveValue(const SaveField& field, const char* text)
{
    if (!text)
        return false;
    switch (field.kind)
    {
    case SaveFieldKind::Text:
    case SaveFieldKind::Name:
        return true;
    case SaveFieldKind::TruthWord:
    case SaveFieldKind::TruthDigit:
        return IsTruth(text);
    case SaveFieldKind::Int:
    {
        int32_t value = 0;
        // Printing the number again leaves one spelling for each value: "007" gives 7, which
        // prints as "7", so the text is refused.
        return ReadCheckedNumber<int32_t>(text, int32_t(field.least), int32_t(field.most), &value) == kNumberRead &&
               Printed(field, double(value)) == text;
    }
    case SaveFieldKind::Unsigned:
    {
        uint32_t value = 0;
        return ReadCheckedNumber<uint32_t>(text, uint32_t(field.least), uint32_t(field.most), &value) ==
                   kNumberRead &&
               Printed(field, double(value)) == text;
    }
    case SaveFieldKind::Float:
    {
        float value = 0.0f;
        // The writer prints six decimals, so "0.500000" passes for a volume while "0.5" does not,
        // though both mean the same number.
        return ReadCheckedNumber<float>(text, float(field.least), float(field.most), &value) == kNumberRead &&
               Printed(field, double(value)) == text;
    }
    }
    // Reached only by a kind without a case above, so a new kind is refused until it is given one.
    return false;
}

namespace
{
/// The description of an element of that tag under the described parent; null when there is none.
const SaveElement* FindSlotElement(const SaveElement* parent, const char* tag)
{
    // Parents are compared by address, so the caller must pass a description from the table itself
    // and not a copy. Tags are matched with regard to case.
    for (const SaveElement* element : kSlotElements)
        if (element->parent == parent && std::strcmp(element->tag, tag) == 0)
            return element;
    return nullptr;
}

/// The field of that attribute on the described element; null when it carries none of that name.
const SaveField* FindSlotField(const SaveElement* element, const char* attribute)
{
    for (const SaveField* field : kSlotFields)
        if (field->element == element && std::strcmp(field->attribute, attribute) == 0)
            return field;
    return nullptr;
}

/// A record's key as its reader matches it: a name without regard to case.
std::string KeyOf(const SaveField& field, const char* text)
{
    std::string key(text);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold for bytes beyond ASCII. Keys of other kinds are compared as they
    // stand; a number needs no more, as only one spelling of it is accepted.
    if (field.kind == SaveFieldKind::Name)
        for (char& c : key)
            c = char(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

/// How many of each described element one parent holds, and the keys its records hold.
class ChildTally
{
public:
    /// Counts the child in; false when its parent holds more of it than the description lets
    /// it, or when it holds the key of a record before it.
    bool Add(const SaveElement* described, const TiXmlElement* child)
    {
        Counted* counted = nullptr;
        for (Counted& each : m_Counted)
            if (each.element == described)
                counted = &each;
        if (!counted)
        {
            // The pointer is taken after the push, since growing the vector may move its entries.
            m_Counted.push_back(Counted{described, 0, {}});
            counted = &m_Counted.back();
        }
        // The count goes up only where there is a limit, so it stays 0 for unlimited records. With
        // a limit of 1 the first child makes it 1 and passes, and the second makes it 2 and is
        // refused.
        if (described->most != kSaveRecords && ++counted->count > described->most)
            return false;
        for (const SaveField* field : kSlotFields)
        {
            // All key fields of one element share a single set. Each element has at most one key
            // now; a second on the same element would need a set of its own, or equal values in
            // the two would count as a repeat.
            if (field->element != described || field->role != SaveFieldRole::Key)
                continue;
            const char* value = child->Attribute(field->attribute);
            // insert reports false in second when the key was there already. A record without the
            // attribute adds nothing to the set.
            if (value && !counted->keys.insert(KeyOf(*field, value)).second)
                return false;
        }
        return true;
    }

    /// Whether every part each save writes under the parent is there.
    bool HoldsEveryPartOf(const SaveElement* parent) const
    {
        // Call this only after every child has been added. It asks whether the element has an
        // entry, not what its count is, because the count is not kept for unlimited records. An
        // element with no described parts passes at once.
        for (const SaveElement* element : kSlotElements)
        {
            if (element->parent != parent || !element->always)
                continue;
            bool found = false;
            for (const Counted& each : m_Counted)
                found = found || each.element == element;
            if (!found)
                return false;
        }
        return true;
    }

private:
    struct Counted
    {
        const SaveElement* element;
        int count;
        std::unordered_set<std::string> keys;
    };
    // A parent holds children of a few descriptions: a short list, looked through in place.
    std::vector<Counted> m_Counted;
};

/// Whether the element, described as it is, reads as written (see SlotReadsAsWritten).
bool ElementReadsAsWritten(const TiXmlElement* element, const SaveElement* described)
{
    // Every attribute is a field of the element, with a value its writer prints, and every
    // field that each save writes on it is there.
    // (An element holds an attribute once: as many of its always-written fields as it has are all of them.)
    size_t alwaysThere = 0;
    for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
    {
        // One unknown attribute or one value in another form refuses the element, and through the
        // recursion the whole slot.
        const SaveField* field = FindSlotField(described, a->Name());
        if (!field || !IsWrittenSaveValue(*field, a->Value()))
            return false;
        if (field->role == SaveFieldRole::Always)
            ++alwaysThere;
    }
    // For example, AnalyticsInfo has two such fields. With AnalyticsRegistered alone the counts
    // are 1 and 2, and the element is refused. Optional fields and keys enter neither count.
    size_t alwaysWritten = 0;
    for (const SaveField* field : kSlotFields)
        if (field->element == described && field->role == SaveFieldRole::Always)
            ++alwaysWritten;
    if (alwaysThere != alwaysWritten)
        return false;
    // A new tally for each element keeps counts and keys to one parent, so two level sets may each
    // hold a level of the same name.
    ChildTally tally;
    for (const TiXmlNode* child = element->FirstChild(); child; child = child->NextSibling())
    {
        // The game writes no text between elements: a byte changed in the space between them makes some.
        if (child->ToText())
            return false;
        // What is neither text nor an element, such as a comment, holds nothing the readers use
        // and is passed over.
        const TiXmlElement* childElement = child->ToElement();
        if (!childElement)
            continue;
        // An element the description does not have under this parent (a renamed one, one
        // under a renamed parent, one no game writes) is not read: it would be lost.
        const SaveElement* childDescribed = FindSlotElement(described, childElement->Value());
        // The description is looked up before going down, so the recursion is no deeper than the
        // described tree, however deep the file nests: seven elements, from SaveSlot through
        // Levels, LevelList, LevelSet, Level and CheckPointsPassed to CheckPoint.
        if (!childDescribed || !tally.Add(childDescribed, childElement) ||
            !ElementReadsAsWritten(childElement, childDescribed))
            return false;
    }
    return tally.HoldsEveryPartOf(described);
}
}  // namespace

bool SlotReadsAsWritten(const TiXmlElement* root)
{
    return root && std::strcmp(root->Value(), SlotElements::SaveSlot.tag) == 0 &&
           ElementReadsAsWritten(root, &SlotElements::SaveSlot);
}

// The name must be the bare file name in exactly this case, without a folder. For a null or other
// name the result is null and the count 0, and with a count of 0 SaveRecordsAreOneOfEach finds no
// repeats. count itself must not be null; the keys returned are static and need no freeing.
const SaveRecordKey* SaveRecordKeysOf(const char* fileName, size_t* count)
{
    static const struct
    {
        const char* file;
        const SaveRecordKey* keys;
        size_t count;
    } kFiles[] = {
        {"Inventory.xml", kInventoryKeys, sizeof(kInventoryKeys) / sizeof(kInventoryKeys[0])},
        {"Missions.xml", kProgressKeys, sizeof(kProgressKeys) / sizeof(kProgressKeys[0])},
        {"ActiveMissions.xml", kContractKeys, sizeof(kContractKeys) / sizeof(kContractKeys[0])},
    };
    *count = 0;
    if (!fileName)
        return nullptr;
    for (const auto& file : kFiles)
        if (std::strcmp(file.file, fileName) == 0)
        {
            *count = file.count;
            return file.keys;
        }
    return nullptr;
}

bool SaveRecordsAreOneOfEach(const TiXmlElement* element, const SaveRecordKey* keys, size_t count)
{
    for (size_t k = 0; k < count; ++k)
    {
        // The set is new for each key and each parent, so an Achievement and a Condition may share
        // a Guid, but two Conditions under one parent may not. The values are compared as exact
        // text, case included.
        std::unordered_set<std::string> seen;
        for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
        {
            if (keys[k].element && std::strcmp(child->Value(), keys[k].element) != 0)
                continue;
            const char* value = child->Attribute(keys[k].key);
            if (value && !seen.insert(value).second)
                return false;
        }
    }
    // The same keys are then looked for at each level below, wherever the tag occurs, so a key
    // need not say how deep its records lie. The element passed in must not be null.
    for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
        if (!SaveRecordsAreOneOfEach(child, keys, count))
            return false;
    return true;
}
