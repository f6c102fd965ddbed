// The game object's save: the slot file "SaveSlot%d.xml" under the save-file store's
// transaction, the mission progress and the player's inventory ("Inventory.xml").

#include "KestGame/Manager/Game/cGameBase.h"

#include "KestEngine/Base/Audio/KestAudio.h"
#include "KestEngine/Base/File/KestFileSystem.h"
#include "KestEngine/Base/File/KestSaveFileStore.h"
#include "KestEngine/Base/Misc/KestEngineClock.h"
#include "KestEngine/Base/Misc/KestLog.h"
#include "KestEngine/Base/Misc/KestTinyXml.h"
#include "KestEngine/SharedEngine/Audio/KestSoundHandle.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tinyxml.h>

namespace
{
void SetFloat(TiXmlElement* element, const char* name, float value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%f", double(value));
    element->SetAttribute(name, text);
}

void ReadInt(const TiXmlElement* element, const char* name, int* value)
{
    const char* text = element ? element->Attribute(name) : nullptr;
    if (text)
        *value = std::atoi(text);
}

void ReadFloat(const TiXmlElement* element, const char* name, float* value)
{
    const char* text = element ? element->Attribute(name) : nullptr;
    if (text)
        *value = float(std::atof(text));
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

int cGameBase::SaveGame()
{
    if (!m_bLoaded || !Settings()->m_bSaveEnabled || CanSave() != 1)
        return 0;
    char path[64];
    if (!SlotPath(path, sizeof(path), m_SlotNumber))
        return 0;
    ClearFileFailure();
    if (SaveFileStore::BeginSave(path) != 1)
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
    SaveMissionProgress();
    const bool inventorySaved = SaveInventory() == 1;
    if (SaveFileStore::EndSave(path) != 1)
    {
        KestLog(3, "SaveGame: the save of %s could not be finished", path);
        m_SaveFailureNotice.SaveFailed(path);
        return 0;
    }
    if (!inventorySaved)
    {
        m_SaveFailureNotice.SaveFailed("Inventory.xml");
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

int cGameBase::LoadGame(int reload)
{
    m_bLoaded = 1;
    if (CanLoad(reload) != 1 || !Settings()->m_bSaveEnabled)
        return 0;
    char path[64];
    if (!SlotPath(path, sizeof(path), m_SlotNumber))
        return 0;
    KestFileSystem* files = GetMainFileSystem();
    if (!files)
        return 0;
    if (SaveFileStore::PrepareLoad(path) != 1)
    {
        // No save yet: a new player keeps the defaults. A save the store could not restore
        // stays unread (and untouched) rather than read torn.
        if (!files->FileExists(path, FileLocationDocuments))
            return 1;
        KestLog(3, "LoadGame: %s could not be restored from its backups; it is left unread", path);
        return 0;
    }
    TiXmlDocument document;
    if (!KestXmlLoadFile(&document, path, FileLocationDocuments))
    {
        KestLog(3, "LoadGame: %s could not be read", path);
        return 0;
    }
    const TiXmlElement* root = document.FirstChildElement("SaveSlot");
    if (!root)
    {
        LogError("Could not find root node in XML!");
        return 0;
    }
    ReadSave(root);
    SaveFileStore::EndLoad(path);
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
            ReadFloat(music, "Volume", &settings->m_MusicVolume);
            if (audio)
                audio->SetMusicVolume(settings->m_MusicVolume);
        }
        const TiXmlElement* sfx = options->FirstChildElement("SFX");
        if (sfx && !settings->m_bSfxMuted)
        {
            ReadFloat(sfx, "Volume", &settings->m_SfxVolume);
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
        ReadInt(characterMgr->FirstChildElement("Characters"), "NumKilled", &m_KilledCharacters);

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
    ReadInt(push, "NumberOfOffers", &m_PushOfferCount);

    const TiXmlElement* rate = gameBase->FirstChildElement("RateMyAppInformation");
    int rateTime = int(int32_t(m_RateLastOfferTime));
    ReadInt(rate, "LastOfferTimeLow", &rateTime);
    m_RateLastOfferTime = time_t(rateTime);
    m_RateUserResponse = 0;
    ReadInt(rate, "UserResponse", &m_RateUserResponse);
    ReadInt(rate, "NumberOfTimesUserHasBeenPrompted", &m_RatePromptCount);

    const TiXmlElement* completion = gameBase->FirstChildElement("CompletionInfo");
    ReadSavedPlayTime(completion, "TotalPlayTime", &m_TotalPlayTime);
    ReadFloat(completion, "LastMissionCompleteTime", &m_LastMissionCompleteTime);
    ReadInt(completion, "playingTimeRangeIndex", &m_NextPlayTimeMilestone);

    const TiXmlElement* analytics = gameBase->FirstChildElement("AnalyticsInfo");
    ReadBool(analytics, "AnalyticsRegistered", &m_bAnalyticsRegistered);
    ReadBool(analytics, "PushNotificationsRegistered", &m_bPushNotificationsRegistered);
}

// ---------------------------------------------------------------------------
// Inventory
// ---------------------------------------------------------------------------
