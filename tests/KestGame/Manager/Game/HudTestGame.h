#pragma once
// The running game around a level's HUD: the game object with its services installed, its
// own settings and its user inventory active, the level catalogue with "Jungle" J1 as the
// current level, a World on the state list whose current level's HUD is the test's, and a
// character catalogue ("Hunter") from which the World's character manager spawns the player.

#include "KestGame/GameStates/HUD.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/KestGameRegistration.h"
#include "KestGame/Manager/Game/SaveTestGame.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"

#include "Support/KestGameObjectTestSupport.h"
#include "Support/KestLevelTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

/// The game object with its services installed, its own settings and the user inventory.
class HudTestGame : public cGameBase
{
public:
    HudTestGame()
    {
        m_PreviousSettings = SetGameSettings(&m_Settings);
        InstallObjectServices();
        m_ActiveInventory = &m_UserInventory;
    }
    ~HudTestGame() override
    {
        UninstallObjectServices();
        SetGameSettings(m_PreviousSettings);
    }

    GameSettings m_Settings;
    GameSettings* m_PreviousSettings = nullptr;
};

/// A level HUD whose item sprites are always made, whose counters stand at (300, 200) and
/// which keeps every message it is sent.
class RecordingHud : public HUD
{
public:
    bool CreateItemSprite(KestSpriteHandle*, const char*) override { return true; }
    void GetTargetPosition(const TypeId&, Vector2* position) override { *position = Vector2(300.0f, 200.0f); }
    int HandleMessage(const TypeId* sender, const TypeId* message) override
    {
        m_Messages.push_back(std::make_pair(*sender, *message));
        return HUD::HandleMessage(sender, message);
    }

    std::vector<std::pair<TypeId, TypeId>> m_Messages;
};

/// A World whose current level's HUD is the test's (the test level makes none).
class HudWorld : public World
{
public:
    HUD* m_Hud = nullptr;

protected:
    HUD* GetLevelHUD(Level* level) override { return level ? m_Hud : nullptr; }
};

class HudGameTest : public KestGameObjectFixture
{
protected:
    void AfterSetUp() override
    {
        KestGameObjectFixture::AfterSetUp();
        RegisterGameTypes();
        RegisterTestLevelClass();
        m_Game.reset(new HudTestGame());
        m_Game->GetCamera(1)->SetOrthographic(0.0f, 480.0f, 0.0f, 320.0f);
        Write("Levels/Levels.xml", SaveTestCatalogueXml());
        LevelMgr& levels = m_Game->GetLevelMgr();
        ASSERT_TRUE(levels.Load("Levels//Levels.xml"));
        levels.SetCurrentLevel(levels.FindLevel("Jungle", LevelSetTypeId("Story"), "J1"));
        ASSERT_NE(nullptr, levels.GetCurrentLevel());

        RecordingHud* hud = new RecordingHud();
        hud->m_bManaged = true;
        hud->m_bHeapOwned = true;
        m_HudRef = hud;
        m_Hud = hud;
        m_World = new HudWorld();
        m_World->m_Hud = hud;
        m_Game->PushState(m_World, kPlaceBottom);
    }
    void BeforeTearDown() override
    {
        m_Game->RemoveAllStates();
        m_HudRef.Reset();
        m_Game.reset();
    }

    /// The HUD's layout with the analogue stick on its bottom-left anchor, read by Init.
    void InitHudWithStick()
    {
        Write("UI/HUD/HUDBottomLeft.xml", "<KestXMLNodeFile Version=\"1\"><vast Name=\"vast\"/></KestXMLNodeFile>");
        m_Hud->Init(0);
        ASSERT_NE(nullptr, m_Hud->GetAnalogueStick());
    }

    /// The character catalogue's "Hunter" (its Params attributes given), loaded.
    CharacterDefinition* LoadHunter(const std::string& params = "")
    {
        Write("Character/Hunter/Definition.xml", "<Definition><Params " + params + "/></Definition>");
        Write("Character/Hunter/Behaviours.xml", "<Behaviours><BehaviourBase/></Behaviours>");
        Write("Character/CharacterDefinitions.xml",
              "<CharacterDefinitions><Definition Name=\"Hunter\" DirPath=\"Character/Hunter/\"/>"
              "</CharacterDefinitions>");
        EXPECT_EQ(1, m_Game->LoadResidentAssets());
        CharacterResourceManager& catalogue = m_Game->GetCharacterResourceManager();
        catalogue.LoadDefinitions({"Hunter"}, false);
        return catalogue.FindDefinition(TypeName("Hunter"));
    }

    /// The World's player character "Hero", named by the user inventory.
    GameCharacter* SpawnPlayer()
    {
        GameCharacter* hero = m_World->GetCharacterMgr().CreateCharacter(
            TypeName("Hunter"), TypeName("Hero"), 0.0f, 0.0f, 0.0f, true, 1, 0, 0, nullptr);
        m_Game->GetUserInventory().SetPlayerName("Hero");
        EXPECT_EQ(hero, m_Game->GetPlayerCharacter());
        return hero;
    }

    std::unique_ptr<HudTestGame> m_Game;
    HudWorld* m_World = nullptr;
    RecordingHud* m_Hud = nullptr;
    KestStrongRef<RecordingHud> m_HudRef;
};
