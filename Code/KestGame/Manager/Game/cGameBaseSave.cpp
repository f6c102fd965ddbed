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

/// Whether the text is a number or a truth value, as a level record holds them.
bool IsRecordValue(const char* text)
{
    if (!text || !*text)
        return false;
    if (std::strcmp(text, "true") == 0 || std::strcmp(text, "false") == 0)
        return true;
    char* end = nullptr;
    std::strtod(text, &end);
    return end && *end == 0;
}

/// Whether every element and attribute below holds a name the game writes, no text stands between
/// them, and every value of a level record but its name is a number: otherwise a part of the player's progress would not be
/// read (a record under a changed name is a record lost).
bool ReadsAsWritten(const TiXmlElement* element)
{
    if (!IsWrittenName(element->Value()))
        return false;
    const bool record = std::strcmp(element->Value(), "Level") == 0;
    for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
        if (!IsWrittenName(a->Name()) || (record && std::strcmp(a->Name(), "LevelName") != 0 && !IsRecordValue(a->Value())))
            return false;
    // The game writes no text between elements: a byte changed in the space between them makes some.
    for (const TiXmlNode* child = element->FirstChild(); child; child = child->NextSibling())
        if (child->ToText() || (child->ToElement() && !ReadsAsWritten(child->ToElement())))
            return false;
    return true;
}

/// How a file of the save reads: it must parse as XML with its own root (the slot's "SaveSlot", the
/// others a descriptive node file of their node); the slot file must also hold every part that
/// each save writes (a renamed element or attribute loses it).
int SaveFileReads(const char* name, const std::vector<uint8_t>& content)
{
    const std::string text(content.begin(), content.end());
    if (text.find('\0') != std::string::npos)
        return SaveFileSet::kDamaged;
    TiXmlDocument document;
    document.Parse(text.c_str());
    const TiXmlElement* root = document.RootElement();
    if (document.Error() || !root)
        return SaveFileSet::kDamaged;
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
std::string SaveRepairWords(const SaveRepair& repair)
{
    auto listed = [](const std::vector<std::string>& files) {
        std::string text;
        for (size_t i = 0; i < files.size(); ++i)
            text += (i == 0 ? "" : i + 1 == files.size() ? " and " : ", ") + files[i];
        return text;
    };
    std::string words;
    if (!repair.restored.empty())
    {
        const bool unfinished = repair.reason.find("not finished") != std::string::npos;
        words = unfinished ? "The last save was cut short: your progress was put back to the save before it."
                           : "A saved file was damaged: your progress was put back to the last whole save.";
    }
    else if (!repair.readAsTheyStand.empty())
    {
        words = "A saved file was damaged and had no whole copy: what could be read of it was kept.";
    }
    else
    {
        words = "Your saved game could not be read and had no whole copy: a new game begins.";
    }
    if (!repair.keptAside.empty())
        words += " The damaged copy of " + listed(repair.keptAside) + " was kept beside it.";
    if (!repair.newerKeptAside.empty())
        words += " What " + listed(repair.newerKeptAside) + " held after that save was kept beside it too.";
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
    if (SaveFileStore::BeginSave(path, SaveFiles()) != 1)
    {
        // Without backups and the lock the old save must stay as it is: nothing is written.
        KestLog(3, "SaveGame: the save of %s could not begin; nothing was written", path);
        m_SaveFailureNotice.SaveFailed(path);
        return 0;
    }

    TiXmlDocument document;
    document.InsertEndChild(TiXmlDeclaration("1.0", "", ""));
    TiXmlElement* root = document.InsertEndChild(TiXmlElement("SaveSlot"))->ToElement();
    WriteSave(root);
    const bool written = KestXmlSaveFile(&document, path, FileLocationDocuments);
    if (!written)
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
    char path[64];
    if (CanLoad(0) != 1 || !Settings()->m_bSaveEnabled || !SlotPath(path, sizeof(path), m_SlotNumber) ||
        !GetMainFileSystem())
        return;
    m_SaveRepair = SaveRepair();
    m_SavePrepared = SaveFileStore::PrepareLoad(path, SaveFiles(), &m_SaveRepair);
    if (!m_SaveRepair.IsEmpty())
        m_SaveFailureNotice.SaveRestored(SaveRepairWords(m_SaveRepair));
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
    int prepared = m_SavePrepared;
    if (prepared == kSaveNotPrepared)
    {
        m_SaveRepair = SaveRepair();
        prepared = SaveFileStore::PrepareLoad(path, SaveFiles(), &m_SaveRepair);
        if (!m_SaveRepair.IsEmpty())
            m_SaveFailureNotice.SaveRestored(SaveRepairWords(m_SaveRepair));
    }
    m_SavePrepared = kSaveNotPrepared;
    m_bSaveRefused = false;
    if (prepared == 0)
    {
        // No save (or none that reads, kept aside by the store): a new player keeps the defaults.
        m_bLoaded = 1;
        return 1;
    }
    TiXmlDocument document;
    const TiXmlElement* root = nullptr;
    if (prepared != 1)
        KestLog(3, "LoadGame: %s is left unread and untouched; progress is not saved", path);
    else if (!KestXmlLoadFile(&document, path, FileLocationDocuments))
        KestLog(3, "LoadGame: %s could not be read; progress is not saved", path);
    else if (!(root = document.FirstChildElement("SaveSlot")))
        LogError("Could not find root node in XML!");
    if (!root)
    {
        // Nothing is saved over a save that could not be read: the player is told, once.
        m_bSaveRefused = true;
        m_SaveFailureNotice.SavingRefused(nullptr);
        return 0;
    }
    ReadSave(root);
    SaveFileStore::EndLoad(path, SaveFiles());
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
