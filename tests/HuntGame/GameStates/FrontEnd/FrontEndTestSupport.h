#pragma once
// The front-end tests' fixture: the framework's screen fixture with the hunt's types
// registered, a game whose shop, catalogue and inventory the test fills, and helpers that
// push a set-up hunt front end, read its page stack and press its buttons.

#include "HuntGame/GameStates/FrontEnd/DabbetHunterFrontEndState.h"
#include "HuntGame/Manager/HuntGameRegistration.h"
#include "KestGame/GameStates/PopUpStatesTestSupport.h"
#include "KestGame/GameStates/ScreenSupport.h"
#include "KestGame/Manager/Game/GameScreenRegistry.h"
#include "KestGame/Objects/Achievement/Achievement.h"
#include "KestGame/Objects/Achievement/AchievementActivations.h"
#include "KestGame/Objects/Achievement/AchievementGroup.h"
#include "KestGame/Objects/Achievement/MissionManager.h"
#include "Support/KestLevelTestSupport.h"

#include <string>

#include <vector>

/// The game of the front-end tests: its inventory made active by the test; new weapons become
/// their category's first choice, as in the hunt.
class FrontEndGame : public CountingGame
{
public:
    using cGameBase::ShowFrontEnd;
    using cGameBase::ShowGameComplete;
    using cGameBase::LoadShop;
    using cGameBase::LoadWeaponList;
    using cGameBase::InstallObjectServices;
    using cGameBase::UpdateGameClock;

    FrontEndGame() { m_bHaveRequestedPushAccess = true; }
    void Activate(PlayerInventory* inventory) { m_ActiveInventory = inventory; }
    int GetGameSwitch(int index) override { return index == kGameSwitchRefreshWeaponsFromInventory ? 1 : 0; }
    // The inventory is saved with the game's save (the file itself only inside it).
    int SaveGame() override
    {
        ++m_InventorySaves;
        return CountingGame::SaveGame();
    }
    /// Every button sound asked for, in order.
    void PlayButtonSound(const TypeId& buttonId) override
    {
        m_ButtonSounds.push_back(buttonId);
        CountingGame::PlayButtonSound(buttonId);
    }
    int m_InventorySaves = 0;
    std::vector<TypeId> m_ButtonSounds;
};

class FrontEndTest : public PopUpStatesTest
{
protected:
    void AfterSetUp() override
    {
        PopUpStatesTest::AfterSetUp();
        RegisterHuntGameTypes();
        m_Game.reset();
        m_Game.reset(new FrontEndGame());
        SetHudBounds(0.0f, 480.0f, 0.0f, 320.0f);
        // The disclaimer is shown once per run; its own test lets it show.
        DisclaimerPushed = true;
        SelectedThemeIndex = -1;
        SelectedHuntKind = 0;
        m_Game->SetFrontEndPageToOpen(0);
        Frame(1.0 / 32.0);
    }
    void BeforeTearDown() override
    {
        m_Game->RemoveAllStates();
        m_Game->SetFrontEndPageToOpen(0);
        SelectedThemeIndex = -1;
        PopUpStatesTest::BeforeTearDown();
    }

    FrontEndGame* Game() { return static_cast<FrontEndGame*>(m_Game.get()); }

    /// A hunt front end made by the game's front-end type, set up with the page to open and
    /// pushed at the top.
    DabbetHunterFrontEndState* PushFrontEnd(int pendingPage)
    {
        m_Game->SetFrontEndPageToOpen(pendingPage);
        GameState* state = CreateGameScreen(m_Game->GetFrontEndStateType(), "FrontEndTest", nullptr);
        DabbetHunterFrontEndState* frontEnd = NodeCast<DabbetHunterFrontEndState>(state);
        EXPECT_NE(nullptr, frontEnd);
        if (state)
            m_Game->PushState(state, kPlaceTop);
        return frontEnd;
    }
    /// The ids of the open pages, bottom first (0 for a page without an id).
    static std::vector<int> PageIds(DabbetHunterFrontEndState* frontEnd)
    {
        static const int kIds[] = {1, 2, 3, 6, 11, 15, 16, 17, 29, 30, 31, 32, 33};
        std::vector<int> ids;
        for (FrontEndPageBase* page : frontEnd->GetActivePages())
        {
            int found = 0;
            for (int id : kIds)
                if (frontEnd->FindPage(id) == page)
                    found = id;
            ids.push_back(found);
        }
        return ids;
    }
    static int Press(KestNode* page, const TypeId& button)
    {
        return page->HandleMessage(&button, &ButtonDownMessageId());
    }
    /// The user inventory made active, with the energy refills held.
    PlayerInventory* Inventory(int32_t refills)
    {
        PlayerInventory* inventory = &m_Game->GetUserInventory();
        m_Game->InitInventoryCategories(inventory);
        Game()->Activate(inventory);
        InventoryItem* item =
            inventory->FindOrCreateItemAt(0, GetInventoryItemNames().energyRefill.id, "EnergyRefill", refills, false);
        if (item)
            item->SetCount(refills, false, false);
        return inventory;
    }
};

/// The hunt's weapon requirement as the missions name it; its class joins with the hunt's
/// achievement nodes, the test's stands in by type name.
class HuntWeaponRequirement : public WeaponAchievementActivation
{
public:
    static const TypeName& StaticTypeName()
    {
        static const TypeName s_Type("DabbetHunterWeaponAchievementActivation");
        return s_Type;
    }
    const TypeId* GetType() const override { return &StaticTypeName().id; }
};

/// Two level lists: Forest (Story "Level 00", "Level 01") and Swamp (Story "Bog", "Level 01").
inline const char* FrontEndLevelsXml()
{
    return R"(<?xml version="1.0" ?>
<Levels>
  <LeaderboardInfo Name="AllLevels" />
  <LevelList DirectoryName="Forest" DisplayName="Forest">
    <LeaderboardInfo />
    <LevelSet Type="Story" DisplayName="Story">
      <LeaderboardInfo />
      <Level Type="TestLevel" LevelName="Level 00"><LeaderboardInfo /></Level>
      <Level Type="TestLevel" LevelName="Level 01"><LeaderboardInfo /></Level>
    </LevelSet>
  </LevelList>
  <LevelList DirectoryName="Swamp" DisplayName="Swamp">
    <LeaderboardInfo />
    <LevelSet Type="Story" DisplayName="Story">
      <LeaderboardInfo />
      <Level Type="TestLevel" LevelName="Bog"><LeaderboardInfo /></Level>
      <Level Type="TestLevel" LevelName="Level 01"><LeaderboardInfo /></Level>
    </LevelSet>
  </LevelList>
</Levels>
)";
}

/// A mission of the series: a sheep-kill condition, the level attributes and children given.
inline std::string MissionXml(unsigned guid, const std::string& levelAttributes, const std::string& children = "")
{
    return "<Achievement Name=\"Achievement\" Guid=\"" + std::to_string(guid) + "\" MissionCategory=\"Mission " +
           std::to_string(guid) + "\" " + levelAttributes +
           "><Condition Name=\"CharacterDeathCondition\" Guid=\"1\" CountStored=\"3\" CharacterName=\"Sheep\" />" +
           children + "</Achievement>";
}

inline std::string GroupXml(unsigned guid, const char* name, const std::string& children)
{
    return "<AchievementGroup Name=\"AchievementGroup\" Guid=\"" + std::to_string(guid) + "\" GroupName=\"" + name +
           "\">" + children + "</AchievementGroup>";
}

/// The front-end fixture with the levels of FrontEndLevelsXml and the missions of theme 0:
/// "Hunting Series" 101 (names Swamp's "Bog"), 102 (names only the level list "Forest"),
/// 103 (no level); "Contract Hunt 1/2" 201. The first of each is active.
class HuntTablesTest : public FrontEndTest
{
protected:
    void AfterSetUp() override
    {
        FrontEndTest::AfterSetUp();
        RegisterTestLevelClass();
        Write("Levels/Levels.xml", FrontEndLevelsXml());
        ASSERT_TRUE(m_Game->GetLevelMgr().Load("Levels//Levels.xml"));
        const std::string series =
            MissionXml(101, "LevelListDirName=\"Swamp\" LevelSetType=\"Story\" LevelName=\"Bog\"") +
            MissionXml(102, "", "<Condition Name=\"LevelStartCondition\" Guid=\"2\" ListDirName=\"Forest\" />") +
            MissionXml(103, "");
        Write("Missions/Missions.xml",
              "<KestXMLDescriptiveNodeFile Version=\"1\"><MissionManager Name=\"MissionManager\">" +
                  GroupXml(10, "Theme 0",
                           GroupXml(11, "Hunting Series", series) +
                               GroupXml(12, "Contract Hunt 1/2", MissionXml(201, ""))) +
                  "</MissionManager></KestXMLDescriptiveNodeFile>");
        ASSERT_TRUE(m_Game->GetMissionManager()->Load());
        Series()->SetActive(true, 1);
        Group("Contract Hunt 1/2")->SetActive(true, 1);
    }

    AchievementGroup* Group(const char* name)
    {
        AchievementGroup* theme = m_Game->GetMissionManager()->FindGroup("Theme 0");
        return theme ? theme->FindSubGroup(name) : nullptr;
    }
    AchievementGroup* Series() { return Group("Hunting Series"); }
    /// A hunt weapon requirement added to the mission.
    HuntWeaponRequirement* Require(Achievement* mission, const char* category, const char* rental, bool required = true)
    {
        HuntWeaponRequirement* requirement = new HuntWeaponRequirement();
        requirement->m_bManaged = true;
        requirement->m_bHeapOwned = true;
        requirement->Set(required, category, rental);
        mission->AddActivation(requirement);
        return requirement;
    }
    Level* Story(const char* list, const char* name)
    {
        return m_Game->GetLevelMgr().FindLevel(list, TypeName("Story").id, name);
    }
};
