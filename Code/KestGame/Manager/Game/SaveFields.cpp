#include "KestGame/Manager/Game/SaveFields.h"

#include "KestEngine/Base/Misc/KestCheckedNumber.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestGame/Manager/LevelSet/LevelMgr.h"

#include <tinyxml.h>

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace
{
const double kMostInt = 2147483647.0;
const double kLeastInt = -2147483648.0;
const double kMostUnsigned = 4294967295.0;

using K = SaveFieldKind;
}  // namespace

namespace SlotFields
{
const SaveField Offset = {"GameBase", "ProgressData", "Offset", K::Int, kLeastInt, kMostInt};
const SaveField InstallTimeHigh = {"GameBase", "ProgressData", "InstallTimeHigh", K::Int, 0, 0};
const SaveField InstallTimeLow = {"GameBase", "ProgressData", "InstallTimeLow", K::Int, kLeastInt, kMostInt};
const SaveField HaveRequestedPushAccess = {"GameBase", "PushNotificationInformation", "HaveRequestedPushAccess",
                                           K::TruthWord, 0, 0};
const SaveField PushLastOfferTimeHigh = {"GameBase", "PushNotificationInformation", "LastOfferTimeHigh", K::Int, 0, 0};
const SaveField PushLastOfferTimeLow = {"GameBase", "PushNotificationInformation", "LastOfferTimeLow", K::Int,
                                        kLeastInt, kMostInt};
const SaveField NumberOfOffers = {"GameBase", "PushNotificationInformation", "NumberOfOffers", K::Int, 0, kMostInt};
const SaveField RateLastOfferTimeHigh = {"GameBase", "RateMyAppInformation", "LastOfferTimeHigh", K::Int, 0, 0};
const SaveField RateLastOfferTimeLow = {"GameBase", "RateMyAppInformation", "LastOfferTimeLow", K::Int, kLeastInt,
                                        kMostInt};
// 0 none, 1 accepted, 2 declined, 3 later.
const SaveField UserResponse = {"GameBase", "RateMyAppInformation", "UserResponse", K::Int, 0, 3};
const SaveField NumberOfTimesPrompted = {"GameBase", "RateMyAppInformation", "NumberOfTimesUserHasBeenPrompted",
                                         K::Int, 0, kMostInt};
const SaveField TotalPlayTime = {"GameBase", "CompletionInfo", "TotalPlayTime", K::Float, 0, kMaxPlayTimeSeconds};
const SaveField LastMissionCompleteTime = {"GameBase", "CompletionInfo", "LastMissionCompleteTime", K::Float, 0,
                                           kMaxPlayTimeSeconds};
const SaveField PlayingTimeRangeIndex = {"GameBase", "CompletionInfo", "playingTimeRangeIndex", K::Int, -1, kMostInt};
const SaveField AnalyticsRegistered = {"GameBase", "AnalyticsInfo", "AnalyticsRegistered", K::TruthDigit, 0, 0};
const SaveField PushNotificationsRegistered = {"GameBase", "AnalyticsInfo", "PushNotificationsRegistered",
                                               K::TruthDigit, 0, 0};
const SaveField VersionNumber = {"GameOptions", "Version", "Number", K::Float, 0, FLT_MAX};
const SaveField MusicVolume = {"GameOptions", "Music", "Volume", K::Float, 0, 1};
const SaveField SfxVolume = {"GameOptions", "SFX", "Volume", K::Float, 0, 1};
const SaveField ControlMethodType = {"GameOptions", "ControlMethod", "Type", K::Text, 0, 0};
const SaveField DefinitionName = {"CharacterResourceManager", "CharacterDefinition", "DefinitionName", K::Text, 0, 0};
const SaveField DefinitionLocked = {"CharacterResourceManager", "CharacterDefinition", "Locked", K::TruthWord, 0, 0};
const SaveField NumKilled = {"CharacterMgr", "Characters", "NumKilled", K::Int, 0, kMostInt};
const SaveField TotalLevelsCompleted = {"SaveSlot", "Levels", "TotalLevelsCompleted", K::Int, 0, kMostInt};
const SaveField TotalLevelsFailed = {"SaveSlot", "Levels", "TotalLevelsFailed", K::Int, 0, kMostInt};
const SaveField ProgressSetName = {"LevelSetProgressData", "LevelSet", "Name", K::Int, kLeastInt, kMostInt};
const SaveField ProgressSetPlayTime = {"LevelSetProgressData", "LevelSet", "TotalPlayTime", K::Float, 0,
                                       kMaxPlayTimeSeconds};
const SaveField ProgressSetRangeIndex = {"LevelSetProgressData", "LevelSet", "playingTimeRangeIndex", K::Int, -1,
                                         kMostInt};
const SaveField ListDirectoryName = {"Levels", "LevelList", "DirectoryName", K::Text, 0, 0};
const SaveField ListSetType = {"LevelList", "LevelSet", "Type", K::Int, kLeastInt, kMostInt};
// A level's record (Level::WriteSave and Level::ReadSave).
const SaveField LevelName = {"LevelSet", "Level", "LevelName", K::Text, 0, 0};
const SaveField LevelUnlocked = {"LevelSet", "Level", "Unlocked", K::TruthDigit, 0, 0};
const SaveField LevelCompleted = {"LevelSet", "Level", "Completed", K::TruthDigit, 0, 0};
const SaveField LevelAttempted = {"LevelSet", "Level", "Attempted", K::TruthDigit, 0, 0};
const SaveField LevelHiScore = {"LevelSet", "Level", "HiScore", K::Int, 0, kMostInt};
const SaveField LevelContinuesUsed = {"LevelSet", "Level", "ContinuesUsed", K::Int, 0, kMostInt};
const SaveField LevelContinuesOfferedAndNotUsed = {"LevelSet", "Level", "ContinuesOfferedAndNotUsed", K::Int, 0,
                                                   kMostInt};
const SaveField LevelContinuesOfferedAndNotAffordable = {"LevelSet", "Level", "ContinuesOfferedAndNotAffordable",
                                                         K::Int, 0, kMostInt};
const SaveField CheckPointX = {"CheckPointsPassed", "CheckPoint", "GridPositionX", K::Int, kLeastInt, kMostInt};
const SaveField CheckPointY = {"CheckPointsPassed", "CheckPoint", "GridPositionY", K::Int, kLeastInt, kMostInt};
// The missions' attempts (MissionManager::WriteSaveNode and ReadSaveNode).
const SaveField MissionGuid = {"AchievementMgr", "Achievement", "Guid", K::Unsigned, 0, kMostUnsigned};
const SaveField MissionAttempts = {"AchievementMgr", "Achievement", "Attempts", K::Int, 0, kMostInt};
const SaveField DismissedFolder = {"Tutorials", "Dismissed", "Folder", K::Text, 0, 0};
}  // namespace SlotFields

namespace
{
using namespace SlotFields;

const SaveField* const kSlotFields[] = {
    &Offset, &InstallTimeHigh, &InstallTimeLow, &HaveRequestedPushAccess, &PushLastOfferTimeHigh,
    &PushLastOfferTimeLow, &NumberOfOffers, &RateLastOfferTimeHigh, &RateLastOfferTimeLow, &UserResponse,
    &NumberOfTimesPrompted, &TotalPlayTime, &LastMissionCompleteTime, &PlayingTimeRangeIndex, &AnalyticsRegistered,
    &PushNotificationsRegistered, &VersionNumber, &MusicVolume, &SfxVolume, &ControlMethodType, &DefinitionName,
    &DefinitionLocked, &NumKilled, &TotalLevelsCompleted, &TotalLevelsFailed, &ProgressSetName, &ProgressSetPlayTime,
    &ProgressSetRangeIndex, &ListDirectoryName, &ListSetType, &LevelName, &LevelUnlocked, &LevelCompleted,
    &LevelAttempted, &LevelHiScore, &LevelContinuesUsed, &LevelContinuesOfferedAndNotUsed,
    &LevelContinuesOfferedAndNotAffordable, &CheckPointX, &CheckPointY, &MissionGuid, &MissionAttempts,
    &DismissedFolder,
};

const SaveRecordKey kSlotKeys[] = {
    {"Level", "LevelName"},    {"LevelList", "DirectoryName"},       {"LevelSet", "Type"},
    {"LevelSet", "Name"},      {"CharacterDefinition", "DefinitionName"}, {"Achievement", "Guid"},
    {"Dismissed", "Folder"},
};
// Items are the children of a category, each under its own "x%d" tag.
const SaveRecordKey kInventoryKeys[] = {{nullptr, "ItemName"}};
const SaveRecordKey kProgressKeys[] = {{"AchievementGroupSaveDataItem", "Guid"}, {"AchievementSaveDataItem", "Guid"}};
// A contract's rewards and weapon requirements are one of each class; its conditions, of one class
// or more, each have a Guid of their own.
const SaveRecordKey kContractKeys[] = {
    {"Achievement", "Guid"}, {"Condition", "Guid"}, {"AchievementReward", "Name"}, {"AchievementActivation", "Name"}};

template <class T>
bool ReadNumberField(const TiXmlElement* element, const SaveField& field, T* value)
{
    return ReadCheckedAttribute<T>(element, field.attribute, T(field.least), T(field.most), value);
}

/// The text a number is printed as by the field's writer.
std::string Printed(const SaveField& field, double value)
{
    char text[64];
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

bool IsTruth(const char* text)
{
    return std::strcmp(text, "true") == 0 || std::strcmp(text, "false") == 0 || std::strcmp(text, "1") == 0 ||
           std::strcmp(text, "0") == 0;
}
}  // namespace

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
    if (field.kind == SaveFieldKind::TruthDigit)
        element->SetAttribute(field.attribute, value ? "1" : "0");
    else
        element->SetAttribute(field.attribute, value ? "true" : "false");
}

void WriteSaveField(TiXmlElement* element, const SaveField& field, const char* text)
{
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

bool IsWrittenSaveValue(const SaveField& field, const char* text)
{
    if (!text)
        return false;
    switch (field.kind)
    {
    case SaveFieldKind::Text:
        return true;
    case SaveFieldKind::TruthWord:
    case SaveFieldKind::TruthDigit:
        return IsTruth(text);
    case SaveFieldKind::Int:
    {
        int32_t value = 0;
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
        return ReadCheckedNumber<float>(text, float(field.least), float(field.most), &value) == kNumberRead &&
               Printed(field, double(value)) == text;
    }
    }
    return false;
}

const SaveField* FindSlotField(const char* parent, const char* element, const char* attribute, bool* described,
                               bool* known)
{
    *described = false;
    *known = false;
    const SaveField* found = nullptr;
    for (const SaveField* field : kSlotFields)
    {
        if (std::strcmp(field->element, element) != 0)
            continue;
        *known = true;
        if (!parent || std::strcmp(field->parent, parent) != 0)
            continue;
        *described = true;
        if (attribute && std::strcmp(field->attribute, attribute) == 0)
            found = field;
    }
    return found;
}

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
    if (std::strncmp(fileName, "SaveSlot", 8) == 0)
    {
        *count = sizeof(kSlotKeys) / sizeof(kSlotKeys[0]);
        return kSlotKeys;
    }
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
        std::set<std::string> seen;
        for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
        {
            if (keys[k].element && std::strcmp(child->Value(), keys[k].element) != 0)
                continue;
            const char* value = child->Attribute(keys[k].key);
            if (value && !seen.insert(value).second)
                return false;
        }
    }
    for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
        if (!SaveRecordsAreOneOfEach(child, keys, count))
            return false;
    return true;
}
