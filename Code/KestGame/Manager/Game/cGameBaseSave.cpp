// The game object's save: the slot file "SaveSlot%d.xml" under the save-file store's
// transaction, the mission progress and the player's inventory ("Inventory.xml").

#include "KestGame/Manager/Game/cGameBase.h"

#include "KestEngine/Base/Audio/KestAudio.h"
#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/File/KestSaveFileStore.h"
#include "KestEngine/Base/Misc/KestCheckedNumber.h"
#include "KestEngine/Base/Misc/KestDescriptiveXml.h"
#include "KestEngine/Base/Misc/KestEngineClock.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestTinyXml.h"
#include "KestEngine/SharedEngine/Audio/KestSoundHandle.h"
#include "KestGame/Objects/Achievement/AchievementSaveData.h"
#include "KestGame/Objects/Achievement/MissionManager.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <tinyxml.h>

namespace
{
/// How a player file's text reads into the node, as the game reads it (numbers held to their
/// declared ranges): whole, incomplete (it reads, but the node would not take all of it) or damaged.
int JudgePlayerFileText(const std::vector<uint8_t>& content, KestNode* node)
{
    DescriptiveXmlReader reader;
    reader.SetCheckDeclaredRanges(true);
    if (!reader.ReadFromText(reinterpret_cast<const char*>(content.data()), content.size(), node, true))
        return SaveFileSet::kDamaged;
    return reader.GetProblems().empty() ? SaveFileSet::kWhole : SaveFileSet::kIncomplete;
}

void SetFloat(TiXmlElement* element, const char* name, float value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%f", double(value));
    element->SetAttribute(name, text);
}

const int kMostInt = 2147483647;
const int kLeastInt = -kMostInt - 1;

/// An int attribute of the slot within [minimum, maximum]; refused or clamped values are logged.
void ReadInt(const TiXmlElement* element, const char* name, int* value, int minimum = kLeastInt,
             int maximum = kMostInt)
{
    ReadCheckedAttribute<int32_t>(element, name, minimum, maximum, value);
}

/// A float attribute of the slot within [minimum, maximum]; NaN and text that is not a number
/// are refused, values beyond the range clamped, both logged.
void ReadFloat(const TiXmlElement* element, const char* name, float* value, float minimum = -FLT_MAX,
               float maximum = FLT_MAX)
{
    ReadCheckedAttribute<float>(element, name, minimum, maximum, value);
}

void ReadBool(const TiXmlElement* element, const char* name, bool* value)
{
    const char* text = element ? element->Attribute(name) : nullptr;
    if (!text)
        return;
    if (std::strcmp(text, "true") == 0 || std::strcmp(text, "1") == 0)
        *value = true;
    else if (std::strcmp(text, "false") == 0 || std::strcmp(text, "0") == 0)
        *value = false;
    else
        KestLog(3, "ERROR: The save's %s %s \"%s\" is neither true nor false; %s is kept", element->Value(), name,
                text, *value ? "true" : "false");
}

/// The files every save writes with the slot file, under its lock: restored with it.
const char* const kSaveCompanions[] = {"Missions.xml", "ActiveMissions.xml", "Inventory.xml"};

/// The node each of the other files of the save holds (in a descriptive node file); null for the slot file.
const char* NodeElementOf(const char* name)
{
    static const struct
    {
        const char* file;
        const char* element;
    } kNodes[] = {{"Missions.xml", "AchievementGroupSaveData"},
                  {"ActiveMissions.xml", "MissionManager"},
                  {"Inventory.xml", "Inventory"}};
    for (const auto& entry : kNodes)
        if (std::strcmp(entry.file, name) == 0)
            return entry.element;
    return nullptr;
}

/// What every slot file holds (written by WriteSave whatever the progress): element paths below
/// the root, each with the attributes it always has.
struct SlotPart
{
    const char* element;
    const char* child;
    const char* attributes[4];
};
const SlotPart kSlotParts[] = {
    {"GameBase", "ProgressData", {"Offset", "InstallTimeLow"}},
    {"GameBase", "PushNotificationInformation", {"HaveRequestedPushAccess", "NumberOfOffers"}},
    {"GameBase", "RateMyAppInformation", {"UserResponse", "NumberOfTimesUserHasBeenPrompted"}},
    {"GameBase", "CompletionInfo", {"TotalPlayTime", "LastMissionCompleteTime", "playingTimeRangeIndex"}},
    {"GameBase", "AnalyticsInfo", {"AnalyticsRegistered", "PushNotificationsRegistered"}},
    {"GameOptions", "Version", {"Number"}},
    {"GameOptions", "Music", {"Volume"}},
    {"GameOptions", "SFX", {"Volume"}},
    {"GameOptions", "ControlMethod", {"Type"}},
    {"CharacterMgr", "Characters", {"NumKilled"}},
    {"Levels", nullptr, {"TotalLevelsCompleted", "TotalLevelsFailed"}},
};

/// Whether the text is a name the game writes (letters, digits, '_'): a changed byte in the name
/// of an element or an attribute of the slot leaves one the game never wrote.
bool IsWrittenName(const char* name)
{
    if (!name || !*name)
        return false;
    for (const char* c = name; *c; ++c)
        if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_'))
            return false;
    return true;
}

/// What the writer puts in each attribute of the slot. A value it never writes (a negative count,
/// "nan", "1e308", "0x10", a number beyond its type) is not the player's progress: the reader would
/// have to refuse or clamp it, and that would then be saved over the backups.
enum class SlotValue
{
    Text,      // any text (names)
    Truth,     // "true", "false", "1" or "0"
    Int,       // a decimal int
    Count,     // a decimal int, not negative
    Index,     // a decimal int, -1 or more
    Guid,      // a decimal number of 32 bits, signed or not
    Seconds,   // a decimal fraction ("%f"), not negative
    Fraction,  // a decimal fraction from 0 to 1
};

struct SlotAttribute
{
    const char* element;  // null: any element
    const char* attribute;
    SlotValue value;
};

const SlotAttribute kSlotAttributes[] = {
    {"ControlMethod", "Type", SlotValue::Text},
    {"LevelSet", "Type", SlotValue::Int},
    {nullptr, "LevelName", SlotValue::Text},
    {nullptr, "DirectoryName", SlotValue::Text},
    {nullptr, "DefinitionName", SlotValue::Text},
    {nullptr, "Folder", SlotValue::Text},
    {nullptr, "HaveRequestedPushAccess", SlotValue::Truth},
    {nullptr, "Locked", SlotValue::Truth},
    {nullptr, "AnalyticsRegistered", SlotValue::Truth},
    {nullptr, "PushNotificationsRegistered", SlotValue::Truth},
    {nullptr, "Unlocked", SlotValue::Truth},
    {nullptr, "Completed", SlotValue::Truth},
    {nullptr, "Attempted", SlotValue::Truth},
    {nullptr, "Offset", SlotValue::Int},
    {nullptr, "InstallTimeHigh", SlotValue::Int},
    {nullptr, "InstallTimeLow", SlotValue::Int},
    {nullptr, "LastOfferTimeHigh", SlotValue::Int},
    {nullptr, "LastOfferTimeLow", SlotValue::Int},
    {nullptr, "Name", SlotValue::Int},
    {nullptr, "GridPositionX", SlotValue::Int},
    {nullptr, "GridPositionY", SlotValue::Int},
    {nullptr, "playingTimeRangeIndex", SlotValue::Index},
    {nullptr, "Guid", SlotValue::Guid},
    {nullptr, "NumberOfOffers", SlotValue::Count},
    {nullptr, "UserResponse", SlotValue::Count},
    {nullptr, "NumberOfTimesUserHasBeenPrompted", SlotValue::Count},
    {nullptr, "NumKilled", SlotValue::Count},
    {nullptr, "TotalLevelsCompleted", SlotValue::Count},
    {nullptr, "TotalLevelsFailed", SlotValue::Count},
    {nullptr, "HiScore", SlotValue::Count},
    {nullptr, "ContinuesUsed", SlotValue::Count},
    {nullptr, "ContinuesOfferedAndNotUsed", SlotValue::Count},
    {nullptr, "ContinuesOfferedAndNotAffordable", SlotValue::Count},
    {nullptr, "Attempts", SlotValue::Count},
    {nullptr, "TotalPlayTime", SlotValue::Seconds},
    {nullptr, "LastMissionCompleteTime", SlotValue::Seconds},
    {nullptr, "Number", SlotValue::Seconds},
    {nullptr, "Volume", SlotValue::Fraction},
};

/// The decimal integer the text holds, as the writer prints one (an optional '-', then digits).
bool ReadDecimal(const char* text, long long* value)
{
    const char* c = text;
    if (*c == '-')
        ++c;
    if (!*c || std::strlen(c) > 10)
        return false;
    for (const char* d = c; *d; ++d)
        if (*d < '0' || *d > '9')
            return false;
    *value = std::strtoll(text, nullptr, 10);
    return true;
}

/// The fraction the text holds, as "%f" prints one (digits, a point, digits; no sign, exponent or
/// name such as "nan").
bool ReadFraction(const char* text, double* value)
{
    const char* c = text;
    bool digits = false;
    bool point = false;
    for (; *c; ++c)
    {
        if (*c >= '0' && *c <= '9')
            digits = true;
        else if (*c == '.' && !point)
            point = true;
        else
            return false;
    }
    if (!digits || std::strlen(text) > 24)
        return false;
    *value = std::strtod(text, nullptr);
    return *value <= double(FLT_MAX);
}

/// Whether the value is one the writer puts in that attribute (an attribute the writer does not
/// know is not read, and not judged).
bool IsWrittenValue(const char* element, const char* attribute, const char* text)
{
    const SlotAttribute* kind = nullptr;
    for (const SlotAttribute& each : kSlotAttributes)
        if (std::strcmp(each.attribute, attribute) == 0 && (!each.element || std::strcmp(each.element, element) == 0))
        {
            kind = &each;
            break;
        }
    if (!kind)
        return true;
    long long number = 0;
    double fraction = 0.0;
    switch (kind->value)
    {
    case SlotValue::Text:
        return true;
    case SlotValue::Truth:
        return std::strcmp(text, "true") == 0 || std::strcmp(text, "false") == 0 || std::strcmp(text, "1") == 0 ||
               std::strcmp(text, "0") == 0;
    case SlotValue::Int:
        return ReadDecimal(text, &number) && number >= kLeastInt && number <= kMostInt;
    case SlotValue::Count:
        return ReadDecimal(text, &number) && number >= 0 && number <= kMostInt;
    case SlotValue::Index:
        return ReadDecimal(text, &number) && number >= -1 && number <= kMostInt;
    case SlotValue::Guid:
        return ReadDecimal(text, &number) && number >= kLeastInt && number <= 4294967295LL;
    case SlotValue::Seconds:
        return ReadFraction(text, &fraction);
    case SlotValue::Fraction:
        return ReadFraction(text, &fraction) && fraction <= 1.0;
    }
    return false;
}

/// Whether no two children of the element that the tag names hold the same value of the attribute
/// (one record of a level, one list of a folder): of two, the reader would keep one and lose the other.
bool OneOfEach(const TiXmlElement* parent, const char* tag, const char* attribute)
{
    std::vector<std::string> seen;
    for (const TiXmlElement* child = parent->FirstChildElement(tag); child; child = child->NextSiblingElement(tag))
    {
        const char* value = child->Attribute(attribute);
        if (!value)
            continue;
        const std::string key = value;
        for (const std::string& other : seen)
            if (other == key)
                return false;
        seen.push_back(key);
    }
    return true;
}

/// Whether every element and attribute below holds a name the game writes, every value is one the
/// writer puts there, no text stands between elements, and no level or list is recorded twice:
/// otherwise a part of the player's progress would not be read as it was saved (a record under a
/// changed name is a record lost, a clamped count is a count changed).
bool ReadsAsWritten(const TiXmlElement* element)
{
    if (!IsWrittenName(element->Value()))
        return false;
    for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
        if (!IsWrittenName(a->Name()) || !IsWrittenValue(element->Value(), a->Name(), a->Value()))
            return false;
    if (!OneOfEach(element, "Level", "LevelName") || !OneOfEach(element, "LevelList", "DirectoryName") ||
        !OneOfEach(element, "LevelSet", "Type") || !OneOfEach(element, "LevelSet", "Name"))
        return false;
    // The game writes no text between elements: a byte changed in the space between them makes some.
    for (const TiXmlNode* child = element->FirstChild(); child; child = child->NextSibling())
        if (child->ToText() || (child->ToElement() && !ReadsAsWritten(child->ToElement())))
            return false;
    return true;
}

/// Parses a file of the save as the store read it; false when it does not parse (a byte 0, a text
/// nested past what any file holds, broken XML) or has no root.
bool ParseSaveText(const std::vector<uint8_t>& content, TiXmlDocument* document)
{
    if (content.empty() || std::memchr(content.data(), 0, content.size()))
        return false;
    std::vector<char> buffer(content.size() + kKestXmlTextPadding, 0);
    std::memcpy(buffer.data(), content.data(), content.size());
    return KestXmlParseBuffer(document, buffer.data(), content.size(), nullptr) && document->RootElement();
}

/// How a file of the save reads: it must parse as XML with its own root (the slot's "SaveSlot", the
/// others a descriptive node file of their node); the slot file must also hold every part that
/// each save writes (a renamed element or attribute loses it).
int SaveFileReads(const char* name, const std::vector<uint8_t>& content)
{
    TiXmlDocument document;
    if (!ParseSaveText(content, &document))
        return SaveFileSet::kDamaged;
    const TiXmlElement* root = document.RootElement();
    if (const char* node = NodeElementOf(name))
    {
        const TiXmlElement* first = root->FirstChildElement();
        if (std::strcmp(root->Value(), KEST_DESCRIPTIVE_XML_ROOT) != 0 || !first || std::strcmp(first->Value(), node) != 0)
            return SaveFileSet::kDamaged;
        // Judged by the reader that uses it: a file it would not take whole is as damaged as one
        // that does not parse (a renamed attribute can leave an inventory that yields nothing).
        cGameBase* game = GetGame();
        return game ? game->JudgeSaveFileText(name, content) : SaveFileSet::kWhole;
    }
    if (std::strcmp(root->Value(), "SaveSlot") != 0)
        return SaveFileSet::kDamaged;
    if (!ReadsAsWritten(root))
        return SaveFileSet::kIncomplete;
    for (const SlotPart& part : kSlotParts)
    {
        const TiXmlElement* element = root->FirstChildElement(part.element);
        if (element && part.child)
            element = element->FirstChildElement(part.child);
        if (!element)
            return SaveFileSet::kIncomplete;
        for (const char* attribute : part.attributes)
            if (attribute && !element->Attribute(attribute))
                return SaveFileSet::kIncomplete;
    }
    return SaveFileSet::kWhole;
}

/// The slot file and the files saved with it, as the save-file store keeps them.
const SaveFileSet* SaveFiles()
{
    static const SaveFileSet s_Files = [] {
        SaveFileSet files;
        files.readsWhole = &SaveFileReads;
        files.companions = kSaveCompanions;
        files.companionCount = sizeof(kSaveCompanions) / sizeof(kSaveCompanions[0]);
        return files;
    }();
    return &s_Files;
}

/// What a player reads about a repair of the save's files at the start.
std::string SaveRepairWords(const SaveRepair& repair, const char* slot)
{
    auto listed = [](const std::vector<std::string>& files) {
        std::string text;
        for (size_t i = 0; i < files.size(); ++i)
            text += (i == 0 ? "" : i + 1 == files.size() ? " and " : ", ") + files[i];
        return text;
    };
    auto keptAs = [&repair](const std::string& file) {
        for (const auto& kept : repair.keptAs)
            if (kept.first == file)
                return " as " + kept.second;
        return std::string(" beside it");
    };
    auto has = [](const std::vector<std::string>& files, const char* file) {
        return std::find(files.begin(), files.end(), file) != files.end();
    };
    std::string words;
    if (!repair.restored.empty())
    {
        if (repair.reason.find("not finished") != std::string::npos)
            words = "The last save was cut short: your progress was put back to the save before it.";
        else if (repair.reason.find("is missing") != std::string::npos)
            words = "A saved file was missing: your progress was put back to the last whole save.";
        else
            words = "A saved file was damaged: your progress was put back to the last whole save.";
    }
    else if (has(repair.startedAnew, slot))
    {
        words = "Your saved game could not be read and had no whole copy: a new game begins.";
    }
    else if (!repair.startedAnew.empty())
    {
        words = "A saved file (" + listed(repair.startedAnew) +
                ") could not be read and had no whole copy: that part of your progress begins anew.";
    }
    if (!repair.readAsTheyStand.empty())
        words += std::string(words.empty() ? "" : " ") + "A saved file (" + listed(repair.readAsTheyStand) +
                 ") was damaged and had no whole copy: what could be read of it was kept.";
    for (const std::string& file : repair.keptAside)
        words += " The damaged copy of " + file + " was kept" + keptAs(file) + ".";
    for (const std::string& file : repair.newerKeptAside)
        words += " What " + file + " held after that save was kept" + keptAs(file) + ".";
    for (const std::string& file : repair.readAsTheyStand)
        words += " A copy of " + file + " as it was is kept" + keptAs(file) + ".";
    return words;
}

/// The slot file's name; false when it cannot be formed.
bool SlotPath(char* out, size_t size, int slot)
{
    const int length = std::snprintf(out, size, "SaveSlot%d.xml", slot);
    return length > 0 && size_t(length) < size;
}
}  // namespace

void cGameBase::MarkTutorialDismissed(const char* folder)
{
    if (!folder || !folder[0] || WasTutorialDismissed(folder))
        return;
    m_DismissedTutorials.push_back(folder);
    SaveGame();
}

bool cGameBase::WasTutorialDismissed(const char* folder) const
{
    if (!folder)
        return false;
    for (const std::string& dismissed : m_DismissedTutorials)
        if (dismissed == folder)
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Save
// ---------------------------------------------------------------------------

int cGameBase::JudgeSaveFileText(const char* name, const std::vector<uint8_t>& content)
{
    if (!name)
        return SaveFileSet::kDamaged;
    if (std::strcmp(name, "Inventory.xml") == 0)
    {
        // A copy read only to judge the file: its weapons take no slot in the game's hands.
        DetachedInventoryRead detached;
        PlayerInventory inventory;
        InitInventoryCategories(&inventory);
        const int judged = JudgePlayerFileText(content, &inventory);
        // An inventory without its version yields nothing: the game would start from its default.
        return judged == SaveFileSet::kWhole && inventory.GetVersion() == 0 ? int(SaveFileSet::kIncomplete) : judged;
    }
    if (std::strcmp(name, MissionManager::kProgressFile) == 0)
    {
        AchievementGroupSaveData progress;
        return JudgePlayerFileText(content, &progress);
    }
    if (std::strcmp(name, MissionManager::kActiveFile) == 0)
    {
        ActiveMissions active;
        return JudgePlayerFileText(content, &active);
    }
    return SaveFileSet::kWhole;
}

int cGameBase::SaveGame()
{
    // The items' per-frame step waits while a save writes them (the loading thread saves during
    // the start of play while the main thread steps them; a step that saves holds the lock
    // already). On every thread the step lock is taken before the save's own.
    std::lock_guard<std::recursive_mutex> stepping(GetInventoryStepLock());
    // One save at a time: the files of a save, their backups and the lock go together.
    std::lock_guard<std::recursive_mutex> saving(m_SaveMutex);
    if (!Settings()->m_bSaveEnabled || CanSave() != 1)
        return 0;
    char path[64];
    if (!SlotPath(path, sizeof(path), m_SlotNumber))
        return 0;
    if (!m_bLoaded)
    {
        // The player's save was not read (it is left unread and untouched): nothing is saved over
        // it, and the player is told that this run is not saved.
        if (m_bSaveRefused)
            m_SaveFailureNotice.SaveFailed(path);
        return 0;
    }
    ClearFileFailure();
    // The slot is made before anything is written: a save that cannot make it changes nothing.
    TiXmlDocument document;
    document.InsertEndChild(TiXmlDeclaration("1.0", "", ""));
    TiXmlElement* root = document.InsertEndChild(TiXmlElement("SaveSlot"))->ToElement();
    WriteSave(root);
    TiXmlPrinter printer;
    document.Accept(&printer);
    if (SaveFileStore::BeginSave(path, SaveFiles()) != 1)
    {
        // Without backups and the lock the old save must stay as it is: nothing is written.
        KestLog(3, "SaveGame: the save of %s could not begin; nothing was written", path);
        m_SaveFailureNotice.SaveFailed(path);
        return 0;
    }
    // Written aside and renamed over the old slot, like every file of the save: a cut leaves the
    // old one or the new one.
    if (WriteFileReplacing(GetMainFileSystem(), path, FileLocationDocuments, printer.CStr(), printer.Size()) != 1)
    {
        // The lock stays: the next load restores the save from its backups.
        KestLog(3, "SaveGame: writing %s failed", path);
        m_SaveFailureNotice.SaveFailed(path);
        return 0;
    }
    // Every file of the save is written before its lock goes: one that fails leaves the lock,
    // and the next start puts them all back to the last complete save together.
    if (SaveMissionProgress() != 1 || SaveInventory() != 1)
    {
        KestLog(3, "SaveGame: the mission progress or the inventory could not be written; %s stays unfinished", path);
        m_SaveFailureNotice.SaveFailed(path);
        return 0;
    }
    if (SaveFileStore::EndSave(path, SaveFiles()) != 1)
    {
        KestLog(3, "SaveGame: the save of %s could not be finished", path);
        m_SaveFailureNotice.SaveFailed(path);
        return 0;
    }
    m_SaveFailureNotice.SaveWorked();
    return 1;
}

void cGameBase::WriteSave(TiXmlElement* root)
{
    WriteGameBase(root);

    TiXmlElement options("GameOptions");
    TiXmlElement version("Version");
    SetFloat(&version, "Number", m_VersionNumber);
    options.InsertEndChild(version);
    GameSettings* settings = Settings();
    TiXmlElement music("Music");
    SetFloat(&music, "Volume", settings->m_MusicVolume);
    options.InsertEndChild(music);
    TiXmlElement sfx("SFX");
    SetFloat(&sfx, "Volume", settings->m_SfxVolume);
    options.InsertEndChild(sfx);
    TiXmlElement control("ControlMethod");
    const char* method = GetControlMethodName();
    control.SetAttribute("Type", method ? method : "");
    options.InsertEndChild(control);
    root->InsertEndChild(options);

    WriteCharacterResources(root);

    TiXmlElement characterMgr("CharacterMgr");
    TiXmlElement characters("Characters");
    characters.SetAttribute("NumKilled", m_KilledCharacters);
    characterMgr.InsertEndChild(characters);
    root->InsertEndChild(characterMgr);

    m_LevelMgr.WriteSave(root);
    WriteAchievements(root);

    // The tutorials read to their end; a player who has read none has no element.
    if (!m_DismissedTutorials.empty())
    {
        TiXmlElement tutorials("Tutorials");
        for (const std::string& folder : m_DismissedTutorials)
        {
            TiXmlElement dismissed("Dismissed");
            dismissed.SetAttribute("Folder", folder.c_str());
            tutorials.InsertEndChild(dismissed);
        }
        root->InsertEndChild(tutorials);
    }
}

void cGameBase::WriteGameBase(TiXmlElement* root)
{
    m_GameClock.store(GetEngineCalendarSeconds(), std::memory_order_relaxed);
    TiXmlElement gameBase("GameBase");

    TiXmlElement progress("ProgressData");
    progress.SetAttribute("Offset", m_ClockOffset);
    progress.SetAttribute("InstallTimeHigh", 0);
    progress.SetAttribute("InstallTimeLow", int(int32_t(m_InstallTime)));
    gameBase.InsertEndChild(progress);

    TiXmlElement push("PushNotificationInformation");
    push.SetAttribute("HaveRequestedPushAccess", m_bHaveRequestedPushAccess ? "true" : "false");
    push.SetAttribute("LastOfferTimeHigh", 0);
    push.SetAttribute("LastOfferTimeLow", int(int32_t(m_PushLastOfferTime)));
    push.SetAttribute("NumberOfOffers", m_PushOfferCount);
    gameBase.InsertEndChild(push);

    TiXmlElement rate("RateMyAppInformation");
    rate.SetAttribute("LastOfferTimeHigh", 0);
    rate.SetAttribute("LastOfferTimeLow", int(int32_t(m_RateLastOfferTime)));
    rate.SetAttribute("UserResponse", m_RateUserResponse);
    rate.SetAttribute("NumberOfTimesUserHasBeenPrompted", m_RatePromptCount);
    gameBase.InsertEndChild(rate);

    TiXmlElement completion("CompletionInfo");
    SetFloat(&completion, "TotalPlayTime", m_TotalPlayTime);
    SetFloat(&completion, "LastMissionCompleteTime", m_LastMissionCompleteTime);
    completion.SetAttribute("playingTimeRangeIndex", m_NextPlayTimeMilestone);
    gameBase.InsertEndChild(completion);

    TiXmlElement analytics("AnalyticsInfo");
    analytics.SetAttribute("AnalyticsRegistered", m_bAnalyticsRegistered ? 1 : 0);
    analytics.SetAttribute("PushNotificationsRegistered", m_bPushNotificationsRegistered ? 1 : 0);
    gameBase.InsertEndChild(analytics);

    root->InsertEndChild(gameBase);
}

// ---------------------------------------------------------------------------
// Load
// ---------------------------------------------------------------------------

void cGameBase::PrepareSaveFiles()
{
    m_SavePrepared = kSaveNotPrepared;
    m_SaveContents = SaveFileContents();
    m_bSaveContentsHeld = false;
    char path[64];
    if (CanLoad(0) != 1 || !Settings()->m_bSaveEnabled || !SlotPath(path, sizeof(path), m_SlotNumber) ||
        !GetMainFileSystem())
        return;
    m_SaveRepair = SaveRepair();
    m_SavePrepared = SaveFileStore::PrepareLoad(path, SaveFiles(), &m_SaveRepair, &m_SaveContents);
    m_bSaveContentsHeld = true;
    if (!m_SaveRepair.IsEmpty())
        m_SaveFailureNotice.SaveRestored(SaveRepairWords(m_SaveRepair, path));
}

const SaveFileSet* cGameBase::GetSaveFileSet() { return SaveFiles(); }

bool cGameBase::FindPreparedSaveFile(const char* name, const SaveFileContents::File** file) const
{
    if (!m_bSaveContentsHeld)
        return false;
    const SaveFileContents::File* found = m_SaveContents.Find(name);
    if (!found)
        return false;
    *file = found;
    return true;
}

int cGameBase::LoadGame(int reload)
{
    // Saving is allowed only once the player's save has been read, or is known not to be there:
    // a save over a slot that could not be read would throw the player's progress away.
    if (CanLoad(reload) != 1 || !Settings()->m_bSaveEnabled)
        return 0;
    char path[64];
    if (!SlotPath(path, sizeof(path), m_SlotNumber))
        return 0;
    if (!GetMainFileSystem())
        return 0;
    if (m_SavePrepared == kSaveNotPrepared)
        PrepareSaveFiles();
    const int prepared = m_SavePrepared;
    m_SavePrepared = kSaveNotPrepared;
    // Whatever comes of it, the bytes the start read are let go once the save is read.
    struct LetGo
    {
        cGameBase* game;
        ~LetGo()
        {
            game->m_bSaveContentsHeld = false;
            game->m_SaveContents = SaveFileContents();
        }
    } letGo = {this};

    // The slot as the store read it (or put it back): never read from the disk a second time.
    TiXmlDocument document;
    const TiXmlElement* root = nullptr;
    const SaveFileContents::File* slot = nullptr;
    if (prepared != 0 && FindPreparedSaveFile(path, &slot) && slot->present)
    {
        if (!ParseSaveText(slot->content, &document))
            KestLog(3, "LoadGame: %s could not be read", path);
        else if (!(root = document.FirstChildElement("SaveSlot")))
            LogError("Could not find root node in XML!");
    }
    if (root)
        ReadSave(root);

    // A run that did not read the save whole (a file that could not be read now, backups that
    // could not be put back, the game's own data that the save depends on) saves nothing over it:
    // the next start tries again. The player is told, once.
    const bool refused = prepared == -1 || (prepared == 1 && !root) || m_bGameDataUnreadable;
    if (refused)
    {
        KestLog(3, "LoadGame: %s is left as it is; progress is not saved", path);
        {
            std::lock_guard<std::recursive_mutex> saving(m_SaveMutex);
            m_bSaveRefused = true;
            m_bLoaded = 0;
        }
        m_SaveFailureNotice.SavingRefused(m_bGameDataUnreadable ? "the game's own data could not be read." : nullptr);
        return 0;
    }
    SaveFileStore::EndLoad(path, SaveFiles());
    std::lock_guard<std::recursive_mutex> saving(m_SaveMutex);
    m_bSaveRefused = false;
    m_bLoaded = 1;
    return 1;
}

void cGameBase::ReadSave(const TiXmlElement* root)
{
    GameSettings* settings = Settings();
    KestAudio* audio = GetSoundHandleAudio();
    const TiXmlElement* options = root->FirstChildElement("GameOptions");
    if (!options)
    {
        LogError("Could not find 'GameOptions' node in XML!");
    }
    else
    {
        ReadFloat(options->FirstChildElement("Version"), "Number", &m_LoadedSaveVersion);
        const TiXmlElement* music = options->FirstChildElement("Music");
        if (music && !settings->m_bMusicMuted)
        {
            ReadFloat(music, "Volume", &settings->m_MusicVolume, 0.0f, 1.0f);
            if (audio)
                audio->SetMusicVolume(settings->m_MusicVolume);
        }
        const TiXmlElement* sfx = options->FirstChildElement("SFX");
        if (sfx && !settings->m_bSfxMuted)
        {
            ReadFloat(sfx, "Volume", &settings->m_SfxVolume, 0.0f, 1.0f);
            if (audio)
                audio->SetSfxVolume(settings->m_SfxVolume);
        }
        const TiXmlElement* control = options->FirstChildElement("ControlMethod");
        if (control && !settings->m_bControlMethodLock)
            SetControlMethodByName(control->Attribute("Type"));
    }

    ReadGameBase(root);
    ReadCharacterResources(root);

    const TiXmlElement* characterMgr = root->FirstChildElement("CharacterMgr");
    if (!characterMgr)
        LogError("Could not find 'CharacterMgr' node in XML!");
    else
        ReadInt(characterMgr->FirstChildElement("Characters"), "NumKilled", &m_KilledCharacters, 0);

    if (!root->FirstChildElement("Levels"))
        LogError("Could not find 'LevelList' node in XML!");
    else
        m_LevelMgr.ReadSave(root);

    LoadInventories(0);
    ReadAchievements(root);
    // The save holds every tutorial its player has read: without the element, none.
    m_DismissedTutorials.clear();
    const TiXmlElement* tutorials = root->FirstChildElement("Tutorials");
    for (const TiXmlElement* dismissed = tutorials ? tutorials->FirstChildElement("Dismissed") : nullptr; dismissed;
         dismissed = dismissed->NextSiblingElement("Dismissed"))
    {
        const char* folder = dismissed->Attribute("Folder");
        if (folder && folder[0] && !WasTutorialDismissed(folder))
            m_DismissedTutorials.push_back(folder);
    }
    m_LoadedSaveVersion = m_VersionNumber;
}

void cGameBase::ReadGameBase(const TiXmlElement* root)
{
    const TiXmlElement* gameBase = root->FirstChildElement("GameBase");
    if (!gameBase)
    {
        LogError("Could not find 'Game' node in XML!");
        return;
    }
    m_GameClock.store(GetEngineCalendarSeconds(), std::memory_order_relaxed);

    const TiXmlElement* progress = gameBase->FirstChildElement("ProgressData");
    ReadInt(progress, "Offset", &m_ClockOffset);
    int installTime = 0;
    ReadInt(progress, "InstallTimeLow", &installTime);
    m_InstallTime = time_t(installTime);

    const TiXmlElement* push = gameBase->FirstChildElement("PushNotificationInformation");
    ReadBool(push, "HaveRequestedPushAccess", &m_bHaveRequestedPushAccess);
    int pushTime = int(int32_t(m_PushLastOfferTime));
    ReadInt(push, "LastOfferTimeLow", &pushTime);
    m_PushLastOfferTime = time_t(pushTime);
    ReadInt(push, "NumberOfOffers", &m_PushOfferCount, 0);

    const TiXmlElement* rate = gameBase->FirstChildElement("RateMyAppInformation");
    int rateTime = int(int32_t(m_RateLastOfferTime));
    ReadInt(rate, "LastOfferTimeLow", &rateTime);
    m_RateLastOfferTime = time_t(rateTime);
    m_RateUserResponse = 0;
    ReadInt(rate, "UserResponse", &m_RateUserResponse, 0, 3);
    ReadInt(rate, "NumberOfTimesUserHasBeenPrompted", &m_RatePromptCount, 0);

    const TiXmlElement* completion = gameBase->FirstChildElement("CompletionInfo");
    ReadSavedPlayTime(completion, "TotalPlayTime", &m_TotalPlayTime);
    ReadFloat(completion, "LastMissionCompleteTime", &m_LastMissionCompleteTime, 0.0f, kMaxPlayTimeSeconds);
    ReadInt(completion, "playingTimeRangeIndex", &m_NextPlayTimeMilestone, -1);

    const TiXmlElement* analytics = gameBase->FirstChildElement("AnalyticsInfo");
    ReadBool(analytics, "AnalyticsRegistered", &m_bAnalyticsRegistered);
    ReadBool(analytics, "PushNotificationsRegistered", &m_bPushNotificationsRegistered);
}

// ---------------------------------------------------------------------------
// Inventory
// ---------------------------------------------------------------------------
