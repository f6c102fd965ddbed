#pragma once
// The fixture of the hunt's flow states: the hunt game with its services installed, the hunt's
// types registered, a story level as the current level, missions with a current contract, and
// frames of 1/32 s that run the engine's timers and the state list.

#include "HuntGame/Manager/DabbetHunterGame.h"
#include "HuntGame/Manager/HuntGameRegistration.h"
#include "HuntGame/Manager/HuntStartupTables.h"
#include "HuntGame/Objects/DabbetHunterStory.h"
#include "KestEngine/Base/Graphics/KestFont.h"
#include "KestGame/KestGameRegistration.h"
#include "KestGame/Manager/Game/GameScreenRegistry.h"
#include "KestGame/Manager/LevelSet/LevelMgr.h"
#include "KestGame/Objects/Achievement/AchievementGroup.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "KestEngine/Base/KestEngineRegistrations.h"
#include "KestGame/GameStates/ScreenPixelsTestSupport.h"
#include "Support/KestLevelTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

/// The hunt game with its services installed as Init does.
class HuntFlowGame : public DabbetHunterGame
{
public:
    ~HuntFlowGame() override { UninstallObjectServices(); }
    void Install() { InstallObjectServices(); }
    /// The player's own inventory as the active one, as a loaded save makes it.
    PlayerInventory& ActivateUserInventory()
    {
        m_ActiveInventory = &GetUserInventory();
        return GetUserInventory();
    }
    int SaveGame() override
    {
        ++m_Saves;
        // A save that may write (no hold on the saves) is seen as it begins.
        if (CanSave() == 1 && m_OnWritingSave)
            m_OnWritingSave();
        return DabbetHunterGame::SaveGame();
    }
    int ReturnToFrontEnd(int page) override
    {
        ++m_FrontEndReturns;
        return DabbetHunterGame::ReturnToFrontEnd(page);
    }
    int RequestStartLevel(int startOption) override
    {
        ++m_LevelStarts;
        return DabbetHunterGame::RequestStartLevel(startOption);
    }
    int m_Saves = 0;
    std::function<void()> m_OnWritingSave;
    int m_FrontEndReturns = 0;
    int m_LevelStarts = 0;
};

// On the real renderer: the layouts' text nodes need their fonts.
class HuntStatesTest : public KestEngineFixture<ScreenPixelsGraphics, KestGLTest>
{
protected:
    HuntStatesTest()
    {
        m_Width = ScreenPixelsGraphics::kWidth;
        m_Height = ScreenPixelsGraphics::kHeight;
    }
    void AfterSetUp() override
    {
        if (!AreEngineTypesRegistered())
            RegisterEngineTypes();
        RegisterGameTypes();
        RegisterHuntGameTypes();
        InitThemeSelectProgressTable();
        m_Game.reset(new HuntFlowGame());
        m_Game->Install();
        m_Game->GetCamera(1)->SetOrthographic(0.0f, 480.0f, 0.0f, 320.0f);
        Write("Levels/Levels.xml", R"(<?xml version="1.0" ?>
<Levels><LeaderboardInfo />
  <LevelList DirectoryName="Meadow" DisplayName="MEADOW"><LeaderboardInfo />
    <LevelSet Type="Story" DisplayName="Story"><LeaderboardInfo />
      <Level Type="DabbetHunterStory" LevelName="H1" Unlocked="true"><LeaderboardInfo /></Level>
      <Level Type="DabbetHunterStory" LevelName="H2"><LeaderboardInfo /></Level>
    </LevelSet>
  </LevelList>
</Levels>
)");
        ASSERT_TRUE(m_Game->GetLevelMgr().Load("Levels//Levels.xml"));
        Level* level = m_Game->GetLevelMgr().FindLevel("Meadow", LevelSetTypeId("Story"), "H1");
        ASSERT_NE(nullptr, level);
        m_Game->GetLevelMgr().SetCurrentLevel(level);
        m_Story = AsDabbetHunterStory(level);
        ASSERT_NE(nullptr, m_Story);
    }
    void BeforeTearDown() override
    {
        m_Game->RemoveAllStates();
        m_Game.reset();
    }

    /// A contract group "Contracts" made current, its one contract active; by default its one
    /// condition is a kill of "DabbetBuck".
    void LoadContract(const std::string& attributes,
                      const std::string& conditions = "<Condition Name=\"CharacterDeathCondition\" Guid=\"401\" "
                                                      "CountStored=\"1\" Count=\"1\" CharacterName=\"DabbetBuck\"/>")
    {
        Write("Missions/Missions.xml",
              "<KestXMLDescriptiveNodeFile Version=\"1\"><MissionManager Name=\"MissionManager\">"
              "<AchievementGroup Name=\"AchievementGroup\" Guid=\"40\" GroupName=\"Contracts\">"
              "<Achievement Name=\"Achievement\" Guid=\"400\" " +
                  attributes +
                  ">" + conditions + "</Achievement></AchievementGroup>"
                  "</MissionManager></KestXMLDescriptiveNodeFile>");
        MissionManager* missions = m_Game->GetMissionManager();
        ASSERT_TRUE(missions->Load());
        missions->SetCurrentGroup(missions->FindGroup("Contracts"));
        ASSERT_NE(nullptr, missions->GetCurrentGroup());
        if (missions->GetCurrentGroup()->GetNumActiveAchievements() == 0)
            missions->GetCurrentGroup()->SetActive(true, 1);
        ASSERT_NE(nullptr, missions->GetCurrentGroup()->GetActiveAchievement(0));
    }
    /// One engine frame of 1/32 s (the transitions' 'time'), then the state list.
    void Frame()
    {
        m_Engine->m_TickAdvance = 1.0 / 32.0;
        m_Engine->Tick();
        m_Game->UpdateStates();
    }
    static std::string NodeFile(const std::string& elements)
    {
        return "<KestXMLNodeFile Version=\"1\">" + elements + "</KestXMLNodeFile>";
    }
    static std::string Text(KestSceneNode* node)
    {
        const KestFontHandleBase* text = KestFontHandleBase::AsTextNode(node);
        const TextPrintCommand* line = text ? text->GetPrintCommand(0) : nullptr;
        return line && line->text ? std::string(line->text, size_t(line->length)) : std::string("<none>");
    }

    std::unique_ptr<HuntFlowGame> m_Game;
    DabbetHunterStory* m_Story = nullptr;
};
