#pragma once
// A game object for the save tests: cGame with its own settings, a one-number inventory
// ("Coins") and the fixed state of the committed golden save.

#include "KestEngine/Base/Misc/KestTinyXml.h"
#include "KestGame/Manager/Game/GameTestStates.h"
#include "KestGame/Manager/Game/cGame.h"
#include "Support/KestLevelTestSupport.h"

#include <tinyxml.h>

#include <string>
#include <vector>

/// Two level lists (Jungle: J1 J2 in Story and JR1 in Runner; Desert: D1 in Story).
inline const char* SaveTestCatalogueXml()
{
    return R"(<?xml version="1.0" ?>
<Levels>
  <LeaderboardInfo />
  <LevelList DirectoryName="Jungle" DisplayName="Jungle">
    <LeaderboardInfo />
    <LevelSet Type="Story" DisplayName="Story"><LeaderboardInfo />
      <Level Type="TestLevel" LevelName="J1" Unlocked="true"><LeaderboardInfo /></Level>
      <Level Type="TestLevel" LevelName="J2"><LeaderboardInfo /></Level>
    </LevelSet>
    <LevelSet Type="Runner" DisplayName="Run"><LeaderboardInfo />
      <Level Type="TestLevel" LevelName="JR1"><LeaderboardInfo /></Level>
    </LevelSet>
  </LevelList>
  <LevelList DirectoryName="Desert" DisplayName="Desert">
    <LeaderboardInfo />
    <LevelSet Type="Story" DisplayName="Story"><LeaderboardInfo />
      <Level Type="TestLevel" LevelName="D1"><LeaderboardInfo /></Level>
    </LevelSet>
  </LevelList>
</Levels>
)";
}

class SaveTestGame : public cGame
{
public:
    LoadingScreen* CreateLoadingScreen() override { return new InstantLoadingScreen(); }
    SaveTestGame() { SetGameSettings(&m_Settings); }
    using cGameBase::ReportPlayTime;
    ~SaveTestGame() override
    {
        if (GetGameSettings() == &m_Settings)
            SetGameSettings(nullptr);
    }

    /// The state of the golden save (the catalogue must be loaded).
    void SetGoldenState()
    {
        m_ClockOffset = 120;
        m_InstallTime = 1700000000;
        m_bHaveRequestedPushAccess = true;
        m_PushLastOfferTime = 1700000100;
        m_PushOfferCount = 2;
        m_RateLastOfferTime = 1700000200;
        m_RateUserResponse = 3;
        m_RatePromptCount = 1;
        m_TotalPlayTime = 42.5f;
        m_LastMissionCompleteTime = 12.25f;
        m_NextPlayTimeMilestone = 30;
        m_bAnalyticsRegistered = true;
        m_bPushNotificationsRegistered = false;
        m_Settings.m_MusicVolume = 0.35f;
        m_Settings.m_SfxVolume = 0.8f;
        ResetControlMethods();
        SetControlMethod(kControlVirtualPad, 0);
        SetKilledCharacterCount(7);
        const TypeId story = LevelSetTypeId("Story");
        Level* j1 = m_LevelMgr.FindLevel("Jungle", story, "J1");
        Level* j2 = m_LevelMgr.FindLevel("Jungle", story, "J2");
        Level* d1 = m_LevelMgr.FindLevel("Desert", story, "D1");
        j1->SetCompleted(true);
        j1->SetAttempted(true);
        j1->SetHiScore(1200);
        j2->SetUnlocked(true);
        j2->SetAttempted(true);
        d1->SetContinuesUsed(2);
        m_LevelMgr.SetCurrentLevel(j1);
        m_LevelMgr.AddPlayTime(75.0f);
        m_LevelMgr.CountLevelCompleted();
        m_LevelMgr.CountLevelFailed();
        m_LevelMgr.CountLevelFailed();
        m_Coins = 350;
    }

    /// The offer times a new game takes from the wall clock, fixed.
    void FixOfferTimes()
    {
        m_PushLastOfferTime = 1700000100;
        m_RateLastOfferTime = 1700000200;
    }
    int PushOfferCount() const { return m_PushOfferCount; }
    int RateUserResponse() const { return m_RateUserResponse; }
    time_t RateLastOfferTime() const { return m_RateLastOfferTime; }
    float LastMissionCompleteTime() const { return m_LastMissionCompleteTime; }
    int NextPlayTimeMilestone() const { return m_NextPlayTimeMilestone; }

    GameSettings m_Settings;
    int m_Coins = 0;
    int m_Xp = 0;
    std::string m_Guns;
    bool m_bHasInventory = true;
    int m_MissionSaves = 0;
    /// What the mission files hold: the missions done (0: the game writes none).
    int m_MissionsDone = 0;
    int m_InventoryReads = 0;
    /// The missions done that "Missions.xml" held when the game read it at its start (-1: not read).
    int m_MissionsRead = -1;

protected:
    bool LoadMissions() override
    {
        TiXmlDocument missions;
        const TiXmlElement* root = ReadPlayerText("Missions.xml", &missions) ? missions.RootElement() : nullptr;
        const TiXmlElement* node = root ? root->FirstChildElement("AchievementGroupSaveData") : nullptr;
        if (node)
            node->QueryIntAttribute("Done", &m_MissionsRead);
        return node != nullptr;
    }
    int SaveMissionProgress() override
    {
        ++m_MissionSaves;
        if (m_MissionsDone == 0)
            return 1;
        return SaveNode("Missions.xml", "AchievementGroupSaveData", "Done", std::to_string(m_MissionsDone)) &&
                       SaveNode("ActiveMissions.xml", "MissionManager", "Drawn", std::to_string(m_MissionsDone + 1))
                   ? 1
                   : 0;
    }
    // Its own files read whole when they hold what each always has.
    int JudgeSaveFileText(const char* name, const std::vector<uint8_t>& content) override
    {
        TiXmlDocument document;
        document.Parse(std::string(content.begin(), content.end()).c_str());
        const TiXmlElement* root = document.Error() ? nullptr : document.RootElement();
        const TiXmlElement* node = root ? root->FirstChildElement() : nullptr;
        const char* always = std::string(name) == "Inventory.xml" ? "Coins"
                             : std::string(name) == "Missions.xml" ? "Done"
                                                                   : "Drawn";
        return node && node->Attribute(always) ? SaveFileSet::kWhole : SaveFileSet::kIncomplete;
    }
    // An inventory of coins, XP and guns, saved as the game saves its own.
    int SaveInventory() override
    {
        if (!m_bHasInventory)
            return 1;
        return SaveNode("Inventory.xml", "Inventory", "Coins", std::to_string(m_Coins),
                        m_Xp ? "XP" : nullptr, std::to_string(m_Xp), m_Guns.empty() ? nullptr : "Guns", m_Guns)
                   ? 1
                   : 0;
    }
    int LoadInventories(int reset) override
    {
        if (reset)
            return 1;
        TiXmlDocument user;
        const TiXmlElement* inventory = ReadPlayerText("Inventory.xml", &user) && user.RootElement()
                                            ? user.RootElement()->FirstChildElement("Inventory")
                                            : nullptr;
        if (inventory)
        {
            ++m_InventoryReads;
            inventory->QueryIntAttribute("Coins", &m_Coins);
            inventory->QueryIntAttribute("XP", &m_Xp);
            m_Guns = inventory->Attribute("Guns") ? inventory->Attribute("Guns") : "";
        }
        return 1;
    }

private:
    /// A player's file as the game's readers read it: the bytes the start's save store holds for
    /// it, else the file itself. False when there is none to read or it does not parse.
    bool ReadPlayerText(const char* name, TiXmlDocument* document)
    {
        const SaveFileContents::File* held = nullptr;
        if (FindPreparedSaveFile(name, &held))
        {
            if (!held->present)
                return false;
            document->Parse(std::string(held->content.begin(), held->content.end()).c_str());
            return !document->Error();
        }
        KestFileSystem* files = GetMainFileSystem();
        return files && files->FileExists(name, FileLocationDocuments) &&
               KestXmlLoadFile(document, name, FileLocationDocuments);
    }

    /// A descriptive node file of one element with up to three attributes, written as the game
    /// writes the player's files: to a temporary file that replaces the old one in one rename.
    static bool SaveNode(const char* file, const char* element, const char* name, const std::string& value,
                         const char* name2 = nullptr, const std::string& value2 = std::string(),
                         const char* name3 = nullptr, const std::string& value3 = std::string())
    {
        TiXmlDocument document;
        document.InsertEndChild(TiXmlDeclaration("1.0", "", ""));
        TiXmlElement* root = document.InsertEndChild(TiXmlElement("KestXMLDescriptiveNodeFile"))->ToElement();
        root->SetAttribute("Version", "1");
        TiXmlElement* node = root->InsertEndChild(TiXmlElement(element))->ToElement();
        node->SetAttribute(name, value.c_str());
        if (name2)
            node->SetAttribute(name2, value2.c_str());
        if (name3)
            node->SetAttribute(name3, value3.c_str());
        // Written as the game writes each file of a save: aside, then renamed over the old one.
        TiXmlPrinter printer;
        document.Accept(&printer);
        KestFileSystem* files = GetMainFileSystem();
        return files && WriteFileReplacing(files, file, FileLocationDocuments, printer.CStr(), printer.Size()) == 1;
    }
};
