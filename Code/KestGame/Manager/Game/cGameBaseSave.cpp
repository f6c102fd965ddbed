// The game object's save: the slot file "SaveSlot%d.xml" under the save-file store's
// transaction, the mission progress and the player's inventory ("Inventory.xml").

#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Manager/Game/SaveFields.h"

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

/// Whether no record of the file's kinds holds the key of another beside it: of two, the reader
/// would keep one and lose the other, or count it twice.
bool RecordsOneOfEach(const char* name, const TiXmlElement* root)
{
    size_t count = 0;
    const SaveRecordKey* keys = SaveRecordKeysOf(name, &count);
    return SaveRecordsAreOneOfEach(root, keys, count);
}

/// Parses a file of the save as the store read it; false when it does not parse (a byte 0, a text
/// nested past what any file holds, broken XML) or has no root.
bool ParseSaveText(const std::vector<uint8_t>& content, TiXmlDocument* document)
{
    if (content.empty() || std::memchr(content.data(), 0, content.size()))
        return false;
    return KestXmlParseText(document, reinterpret_cast<const char*>(content.data()), content.size(), nullptr,
                            nullptr) &&
           document->RootElement();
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
        if (!RecordsOneOfEach(name, first))
            return SaveFileSet::kIncomplete;
        // Judged by the reader that uses it: a file it would not take whole is as damaged as one
        // that does not parse (a renamed attribute can leave an inventory that yields nothing).
        cGameBase* game = GetGame();
        return game ? game->JudgeSaveFileText(name, content) : SaveFileSet::kWhole;
    }
    if (std::strcmp(root->Value(), SlotElements::SaveSlot.tag) != 0)
        return SaveFileSet::kDamaged;
    // Held to the slot's description: an element or a value the reader would not take as it
    // stands, a block there twice, a record twice or a part every save writes gone is progress
    // that would not be read as it was saved.
    return SlotReadsAsWritten(root) ? SaveFileSet::kWhole : SaveFileSet::kIncomplete;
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
        // A file whose bytes were kept aside was damaged; one with nothing kept was not there.
        std::vector<std::string> missing, damaged;
        for (const std::string& file : repair.startedAnew)
            (keptAs(file) == " beside it" ? missing : damaged).push_back(file);
        if (!missing.empty())
            words = "A saved file (" + listed(missing) + ") was missing and had no copy: " +
                    (missing.size() == 1 ? "that part" : "those parts") + " of your progress begin" +
                    (missing.size() == 1 ? "s" : "") + " anew.";
        if (!damaged.empty())
            words += std::string(words.empty() ? "" : " ") + "A saved file (" + listed(damaged) +
                     ") could not be read and had no whole copy: that part of your progress begins anew.";
    }
    if (repair.mayBeOfTwoSaves)
        words += std::string(words.empty() ? "" : " ") +
                 "The last save was cut short and no whole copy of one save was found: your saved files are "
                 "played as they are and may hold two moments of your progress. The copies are kept until "
                 "the next save finishes.";
    if (!repair.readAsTheyStand.empty())
        words += std::string(words.empty() ? "" : " ") + "A saved file (" + listed(repair.readAsTheyStand) +
                 ") was damaged and had no whole copy: what could be read of it was kept.";
    for (const std::string& file : repair.keptAside)
        words += " The damaged copy of " + file + " was kept" + keptAs(file) + ".";
    for (const std::string& file : repair.newerKeptAside)
        words += " The newer " + file + ", of a save that came after the one put back, was kept" + keptAs(file) + ".";
    if (!repair.newerKeptAside.empty())
        words += " Whatever changed after that save (a hunt's earnings, a purchase) was undone.";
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
    if (AddDismissedTutorial(folder))
        SaveGame();
}

bool cGameBase::AddDismissedTutorial(const char* folder)
{
    if (!folder || !folder[0] || !m_DismissedTutorialSet.insert(folder).second)
        return false;
    m_DismissedTutorials.push_back(folder);
    return true;
}

bool cGameBase::WasTutorialDismissed(const char* folder) const
{
    return folder && m_DismissedTutorialSet.count(folder) != 0;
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
        // A run refused at its start said so then; a save it asks for is no new failure.
        return 0;
    }
    ClearFileFailure();
    // Every file of the save is composed before anything is written: a save that cannot make one
    // of them changes nothing, and one whose files and backups hold it already is not written.
    StagedWrites staged;
    if (!staged.GetFiles().empty() || StagedWrites::GetCurrent() != &staged)
        return 1;  // asked for while this thread composes a save: that save writes the same state
    TiXmlDocument document;
    document.InsertEndChild(TiXmlDeclaration("1.0", "", ""));
    TiXmlElement* root = document.InsertEndChild(TiXmlElement(SlotElements::SaveSlot.tag))->ToElement();
    WriteSave(root);
    TiXmlPrinter printer;
    document.Accept(&printer);
    WriteFileReplacing(GetMainFileSystem(), path, FileLocationDocuments, printer.CStr(), printer.Size());
    if (SaveMissionProgress() != 1 || SaveInventory() != 1)
    {
        KestLog(3, "SaveGame: the mission progress or the inventory could not be made; nothing of %s was written",
                path);
        m_SaveFailureNotice.SaveFailed(path);
        return 0;
    }
    staged.Stop();
    // A save whose files hold it already changes nothing: a start that plays nothing new writes
    // no file and no backup.
    std::vector<std::pair<std::string, const std::vector<uint8_t>*>> composed;
    for (const StagedWrites::File& file : staged.GetFiles())
        composed.emplace_back(file.name, &file.bytes);
    if (SaveFileStore::IsSaveOnDisk(path, composed))
    {
        m_SaveFailureNotice.SaveWorked();
        return 1;
    }
    if (SaveFileStore::BeginSave(path, SaveFiles()) != 1)
    {
        // Without backups and the lock the old save must stay as it is: nothing is written.
        KestLog(3, "SaveGame: the save of %s could not begin; nothing was written", path);
        m_SaveFailureNotice.SaveFailed(path);
        return 0;
    }
    // Each written aside and renamed over the old one; every file of the save is written before
    // its lock goes: one that fails leaves the lock, and the next start puts them all back to the
    // last complete save together.
    for (const StagedWrites::File& file : staged.GetFiles())
    {
        if (WriteFileReplacing(GetMainFileSystem(), file.name.c_str(), FileLocationDocuments, file.bytes) != 1)
        {
            KestLog(3, "SaveGame: writing %s failed; %s stays unfinished", file.name.c_str(), path);
            m_SaveFailureNotice.SaveFailed(path);
            return 0;
        }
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

    TiXmlElement options(SlotElements::GameOptions.tag);
    TiXmlElement version(SlotElements::Version.tag);
    WriteSaveField(&version, SlotFields::VersionNumber, m_VersionNumber);
    options.InsertEndChild(version);
    GameSettings* settings = Settings();
    TiXmlElement music(SlotElements::Music.tag);
    WriteSaveField(&music, SlotFields::MusicVolume, settings->m_MusicVolume);
    options.InsertEndChild(music);
    TiXmlElement sfx(SlotElements::SFX.tag);
    WriteSaveField(&sfx, SlotFields::SfxVolume, settings->m_SfxVolume);
    options.InsertEndChild(sfx);
    TiXmlElement control(SlotElements::ControlMethod.tag);
    const char* method = GetControlMethodName();
    WriteSaveField(&control, SlotFields::ControlMethodType, method);
    options.InsertEndChild(control);
    root->InsertEndChild(options);

    WriteCharacterResources(root);

    TiXmlElement characterMgr(SlotElements::CharacterMgr.tag);
    TiXmlElement characters(SlotElements::Characters.tag);
    WriteSaveField(&characters, SlotFields::NumKilled, m_KilledCharacters);
    characterMgr.InsertEndChild(characters);
    root->InsertEndChild(characterMgr);

    m_LevelMgr.WriteSave(root);
    WriteAchievements(root);

    // The tutorials read to their end; a player who has read none has no element.
    if (!m_DismissedTutorials.empty())
    {
        // Linked in place, not copied in: a long list is built once.
        TiXmlElement* tutorials = new TiXmlElement(SlotElements::Tutorials.tag);
        root->LinkEndChild(tutorials);
        for (const std::string& folder : m_DismissedTutorials)
        {
            TiXmlElement* dismissed = new TiXmlElement(SlotElements::Dismissed.tag);
            tutorials->LinkEndChild(dismissed);
            WriteSaveField(dismissed, SlotFields::DismissedFolder, folder.c_str());
        }
    }
}

void cGameBase::WriteGameBase(TiXmlElement* root)
{
    m_GameClock.store(GetEngineCalendarSeconds(), std::memory_order_relaxed);
    TiXmlElement gameBase(SlotElements::GameBase.tag);

    TiXmlElement progress(SlotElements::ProgressData.tag);
    WriteSaveField(&progress, SlotFields::Offset, m_ClockOffset);
    WriteSaveField(&progress, SlotFields::InstallTimeHigh, 0);
    WriteSaveField(&progress, SlotFields::InstallTimeLow, int32_t(m_InstallTime));
    gameBase.InsertEndChild(progress);

    TiXmlElement push(SlotElements::PushNotificationInformation.tag);
    WriteSaveField(&push, SlotFields::HaveRequestedPushAccess, m_bHaveRequestedPushAccess);
    WriteSaveField(&push, SlotFields::PushLastOfferTimeHigh, 0);
    WriteSaveField(&push, SlotFields::PushLastOfferTimeLow, int32_t(m_PushLastOfferTime));
    WriteSaveField(&push, SlotFields::NumberOfOffers, m_PushOfferCount);
    gameBase.InsertEndChild(push);

    TiXmlElement rate(SlotElements::RateMyAppInformation.tag);
    WriteSaveField(&rate, SlotFields::RateLastOfferTimeHigh, 0);
    WriteSaveField(&rate, SlotFields::RateLastOfferTimeLow, int32_t(m_RateLastOfferTime));
    WriteSaveField(&rate, SlotFields::UserResponse, m_RateUserResponse);
    WriteSaveField(&rate, SlotFields::NumberOfTimesPrompted, m_RatePromptCount);
    gameBase.InsertEndChild(rate);

    TiXmlElement completion(SlotElements::CompletionInfo.tag);
    WriteSaveField(&completion, SlotFields::TotalPlayTime, m_TotalPlayTime);
    WriteSaveField(&completion, SlotFields::LastMissionCompleteTime, m_LastMissionCompleteTime);
    WriteSaveField(&completion, SlotFields::PlayingTimeRangeIndex, m_NextPlayTimeMilestone);
    gameBase.InsertEndChild(completion);

    TiXmlElement analytics(SlotElements::AnalyticsInfo.tag);
    WriteSaveField(&analytics, SlotFields::AnalyticsRegistered, m_bAnalyticsRegistered);
    WriteSaveField(&analytics, SlotFields::PushNotificationsRegistered, m_bPushNotificationsRegistered);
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
        else if (!(root = document.FirstChildElement(SlotElements::SaveSlot.tag)))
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
        // The store's reason names what could not be read or put back.
        const std::string why = m_bGameDataUnreadable      ? std::string("the game's own data could not be read.")
                                : prepared == -1 && !m_SaveRepair.reason.empty()
                                    ? "the saved game could not be read (" + m_SaveRepair.reason + ")."
                                                               : std::string();
        m_SaveFailureNotice.SavingRefused(why.empty() ? nullptr : why.c_str());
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
    const TiXmlElement* options = root->FirstChildElement(SlotElements::GameOptions.tag);
    if (!options)
    {
        LogError("Could not find 'GameOptions' node in XML!");
    }
    else
    {
        ReadSaveField(options->FirstChildElement(SlotElements::Version.tag), SlotFields::VersionNumber,
                      &m_LoadedSaveVersion);
        const TiXmlElement* music = options->FirstChildElement(SlotElements::Music.tag);
        if (music && !settings->m_bMusicMuted)
        {
            ReadSaveField(music, SlotFields::MusicVolume, &settings->m_MusicVolume);
            if (audio)
                audio->SetMusicVolume(settings->m_MusicVolume);
        }
        const TiXmlElement* sfx = options->FirstChildElement(SlotElements::SFX.tag);
        if (sfx && !settings->m_bSfxMuted)
        {
            ReadSaveField(sfx, SlotFields::SfxVolume, &settings->m_SfxVolume);
            if (audio)
                audio->SetSfxVolume(settings->m_SfxVolume);
        }
        const TiXmlElement* control = options->FirstChildElement(SlotElements::ControlMethod.tag);
        if (control && !settings->m_bControlMethodLock)
            SetControlMethodByName(ReadSaveText(control, SlotFields::ControlMethodType));
    }

    ReadGameBase(root);
    ReadCharacterResources(root);

    const TiXmlElement* characterMgr = root->FirstChildElement(SlotElements::CharacterMgr.tag);
    if (!characterMgr)
        LogError("Could not find 'CharacterMgr' node in XML!");
    else
        ReadSaveField(characterMgr->FirstChildElement(SlotElements::Characters.tag), SlotFields::NumKilled,
                      &m_KilledCharacters);

    if (!root->FirstChildElement(SlotElements::Levels.tag))
        LogError("Could not find 'LevelList' node in XML!");
    else
        m_LevelMgr.ReadSave(root);

    LoadInventories(0);
    ReadAchievements(root);
    // The save holds every tutorial its player has read: without the element, none. Each record
    // is looked up once, in a set: a long list reads in time in proportion to its length.
    m_DismissedTutorials.clear();
    m_DismissedTutorialSet.clear();
    const TiXmlElement* tutorials = root->FirstChildElement(SlotElements::Tutorials.tag);
    const char* const dismissedTag = SlotElements::Dismissed.tag;
    for (const TiXmlElement* dismissed = tutorials ? tutorials->FirstChildElement(dismissedTag) : nullptr; dismissed;
         dismissed = dismissed->NextSiblingElement(dismissedTag))
        AddDismissedTutorial(ReadSaveText(dismissed, SlotFields::DismissedFolder));
    m_LoadedSaveVersion = m_VersionNumber;
}

void cGameBase::ReadGameBase(const TiXmlElement* root)
{
    const TiXmlElement* gameBase = root->FirstChildElement(SlotElements::GameBase.tag);
    if (!gameBase)
    {
        LogError("Could not find 'Game' node in XML!");
        return;
    }
    m_GameClock.store(GetEngineCalendarSeconds(), std::memory_order_relaxed);

    const TiXmlElement* progress = gameBase->FirstChildElement(SlotElements::ProgressData.tag);
    ReadSaveField(progress, SlotFields::Offset, &m_ClockOffset);
    int installTime = 0;
    ReadSaveField(progress, SlotFields::InstallTimeLow, &installTime);
    m_InstallTime = time_t(installTime);

    const TiXmlElement* push = gameBase->FirstChildElement(SlotElements::PushNotificationInformation.tag);
    ReadSaveField(push, SlotFields::HaveRequestedPushAccess, &m_bHaveRequestedPushAccess);
    int pushTime = int(int32_t(m_PushLastOfferTime));
    ReadSaveField(push, SlotFields::PushLastOfferTimeLow, &pushTime);
    m_PushLastOfferTime = time_t(pushTime);
    ReadSaveField(push, SlotFields::NumberOfOffers, &m_PushOfferCount);

    const TiXmlElement* rate = gameBase->FirstChildElement(SlotElements::RateMyAppInformation.tag);
    int rateTime = int(int32_t(m_RateLastOfferTime));
    ReadSaveField(rate, SlotFields::RateLastOfferTimeLow, &rateTime);
    m_RateLastOfferTime = time_t(rateTime);
    m_RateUserResponse = 0;
    ReadSaveField(rate, SlotFields::UserResponse, &m_RateUserResponse);
    ReadSaveField(rate, SlotFields::NumberOfTimesPrompted, &m_RatePromptCount);

    const TiXmlElement* completion = gameBase->FirstChildElement(SlotElements::CompletionInfo.tag);
    ReadSavedPlayTime(completion, SlotFields::TotalPlayTime.attribute, &m_TotalPlayTime);
    ReadSaveField(completion, SlotFields::LastMissionCompleteTime, &m_LastMissionCompleteTime);
    ReadSaveField(completion, SlotFields::PlayingTimeRangeIndex, &m_NextPlayTimeMilestone);

    const TiXmlElement* analytics = gameBase->FirstChildElement(SlotElements::AnalyticsInfo.tag);
    ReadSaveField(analytics, SlotFields::AnalyticsRegistered, &m_bAnalyticsRegistered);
    ReadSaveField(analytics, SlotFields::PushNotificationsRegistered, &m_bPushNotificationsRegistered);
}

// ---------------------------------------------------------------------------
// Inventory
// ---------------------------------------------------------------------------
