// The game object's characters: the catalogue read with the resident assets, the player
// character found in the World's character manager (directly and through the game's
// services), the control-method rule for a player whose definition can swim, and the World
// driving its character manager (level set-up, deactivation).

#include "KestGame/Manager/Game/cGameBase.h"

#include "KestGame/KestGameRegistration.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"

#include "Support/KestGameObjectTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace
{

/// The game object with its own services installed and the user inventory active.
class CharacterGame : public cGameBase
{
public:
    CharacterGame()
    {
        SetGameSettings(&m_Settings);
        InstallObjectServices();
        m_ActiveInventory = &m_UserInventory;
    }
    ~CharacterGame() override
    {
        UninstallObjectServices();
        if (GetGameSettings() == &m_Settings)
            SetGameSettings(nullptr);
    }
    using cGameBase::GetPlayerControlKind;
    using cGameBase::UnloadCharacterDefinitions;

    GameSettings m_Settings;
};

/// A character that tells, when it goes, whether the catalogue still held its definition.
class WatchedCharacter : public GameCharacter
{
public:
    static const TypeName& GetStaticTypeName()
    {
        static const TypeName s_Name("WatchedHunter");
        return s_Name;
    }
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    ~WatchedCharacter() override
    {
        cGameBase* game = GetGame();
        s_DefinitionHeld = game && m_CharacterDefinition &&
                           game->GetCharacterResourceManager().FindDefinition(TypeName("Watched")) ==
                               m_CharacterDefinition;
        s_Gone = true;
    }
    static bool s_DefinitionHeld;
    static bool s_Gone;
};
bool WatchedCharacter::s_DefinitionHeld = false;
bool WatchedCharacter::s_Gone = false;

bool HasMethod(cGameBase& game, int method)
{
    const std::vector<int>& methods = game.GetControlMethods();
    return std::find(methods.begin(), methods.end(), method) != methods.end();
}

class GameCharactersTest : public KestGameObjectFixture
{
protected:
    void AfterSetUp() override
    {
        KestGameObjectFixture::AfterSetUp();
        RegisterGameTypes();
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            RegisterNodeType<WatchedCharacter, GameObject>(WatchedCharacter::GetStaticTypeName().id);
        }
        m_Game.reset(new CharacterGame());
    }
    void BeforeTearDown() override { m_Game.reset(); }

    /// A definition's own files ("Params" attributes given).
    void WriteCharacter(const std::string& name, const std::string& params)
    {
        Write("Character/" + name + "/Definition.xml", "<Definition><Params " + params + "/></Definition>");
        Write("Character/" + name + "/Behaviours.xml", "<Behaviours><BehaviourBase/></Behaviours>");
    }
    /// The catalogue of a swimming diver, an ordinary hunter and a watched one, all loaded.
    void LoadCatalogue()
    {
        WriteCharacter("Diver", "HasUnderwaterAbility=\"true\"");
        WriteCharacter("Hunter", "");
        WriteCharacter("Watched", "ClassType=\"WatchedHunter\"");
        Write("Character/CharacterDefinitions.xml",
              "<CharacterDefinitions>"
              "<Definition Name=\"Diver\" DirPath=\"Character/Diver/\"/>"
              "<Definition Name=\"Hunter\" DirPath=\"Character/Hunter/\"/>"
              "<Definition Name=\"Watched\" DirPath=\"Character/Watched/\"/>"
              "</CharacterDefinitions>");
        ASSERT_EQ(1, m_Game->LoadResidentAssets());
        CharacterResourceManager& catalogue = m_Game->GetCharacterResourceManager();
        ASSERT_EQ(3u, catalogue.GetDefinitionCount());
        catalogue.LoadDefinitions({"Diver", "Hunter", "Watched"}, false);
    }
    /// A World at the bottom of the game's stack.
    World* PushWorld()
    {
        World* world = new World();
        m_Game->PushState(world, kPlaceBottom);
        return world;
    }
    GameCharacter* Spawn(World* world, const char* definition, const char* instance, bool player)
    {
        return world->GetCharacterMgr().CreateCharacter(TypeName(definition), TypeName(instance), 0.0f, 0.0f, 0.0f,
                                                        player, 1, 0, 0, nullptr);
    }

    std::unique_ptr<CharacterGame> m_Game;
};

TEST_F(GameCharactersTest, TheResidentAssetsReadTheCatalogue)
{
    LoadCatalogue();
    CharacterDefinition* diver = m_Game->GetCharacterResourceManager().FindDefinition(TypeName("Diver"));
    ASSERT_NE(nullptr, diver);
    EXPECT_TRUE(diver->m_bHasUnderwaterAbility);  // its own files were read
    EXPECT_FALSE(diver->m_bLocked);               // no unlock requirement
    EXPECT_TRUE(diver->AreResourcesLoaded());

    // The front end's unloading frees every definition's resources.
    m_Game->UnloadCharacterDefinitions();
    EXPECT_FALSE(diver->AreResourcesLoaded());
}

TEST_F(GameCharactersTest, ThePlayerIsTheInventorysCharacterInTheWorld)
{
    LoadCatalogue();
    GameObjectServices* services = m_Game->GetObjectServices();
    EXPECT_EQ(nullptr, m_Game->GetPlayerCharacter());  // no World
    EXPECT_EQ(nullptr, services->GetCharacterMgr());
    EXPECT_EQ(nullptr, services->GetPlayerCharacter());

    World* world = PushWorld();
    EXPECT_EQ(&world->GetCharacterMgr(), services->GetCharacterMgr());
    GameCharacter* enemy = Spawn(world, "Hunter", "Poacher", false);
    GameCharacter* hunter = Spawn(world, "Hunter", "Hero", true);
    ASSERT_NE(nullptr, enemy);
    ASSERT_NE(nullptr, hunter);
    EXPECT_EQ(nullptr, m_Game->GetPlayerCharacter());  // the inventory names no one yet

    m_Game->GetUserInventory().SetPlayerName("Hero");
    EXPECT_EQ(hunter, m_Game->GetPlayerCharacter());
    EXPECT_EQ(hunter, services->GetPlayerCharacter());

    // A vehicle the player rides is the player character while it is named.
    GameCharacter* boat = Spawn(world, "Hunter", "Boat", true);
    m_Game->GetUserInventory().SetVehicleName("Boat");
    EXPECT_EQ(boat, m_Game->GetPlayerCharacter());
    m_Game->GetUserInventory().SetVehicleName("");
    EXPECT_EQ(hunter, services->GetPlayerCharacter());
}

TEST_F(GameCharactersTest, AnUnderwaterPlayerOffersTiltInPlaceOfGestures)
{
    LoadCatalogue();
    World* world = PushWorld();
    Spawn(world, "Diver", "Diver", true);
    Spawn(world, "Hunter", "Hunter", true);
    struct Case
    {
        const char* player;
        int kind;
        bool tilt;
    } cases[] = {
        {"", kNoPlayerCharacter, false},
        {"Hunter", kOrdinaryPlayer, false},
        {"Diver", kUnderwaterPlayer, true},
        {"Nobody", kNoPlayerCharacter, false},
    };
    for (const Case& c : cases)
    {
        // Naming the player rebuilds the control methods.
        m_Game->GetUserInventory().SetPlayerName(c.player);
        EXPECT_EQ(c.kind, m_Game->GetPlayerControlKind()) << c.player;
        EXPECT_EQ(c.tilt, HasMethod(*m_Game, kControlTilt)) << c.player;
        EXPECT_EQ(!c.tilt, HasMethod(*m_Game, kControlGesture)) << c.player;
    }

    // Each kind of player keeps its own method.
    m_Game->GetUserInventory().SetPlayerName("Diver");
    ASSERT_EQ(1, m_Game->SetControlMethod(kControlTilt, 0));
    m_Game->GetUserInventory().SetPlayerName("Hunter");
    EXPECT_EQ(kControlGesture, m_Game->GetControlMethod());
    m_Game->GetUserInventory().SetPlayerName("Diver");
    EXPECT_EQ(kControlTilt, m_Game->GetControlMethod());
}

TEST_F(GameCharactersTest, TheWorldsLevelStepsAndDeactivationReachItsCharacters)
{
    LoadCatalogue();
    World* world = PushWorld();
    GameCharacter* hunter = Spawn(world, "Hunter", "Hunter", true);
    ASSERT_NE(nullptr, hunter);

    // Covered by a blocking state: the touch a character began is dropped.
    hunter->SetGestureCode(GestureHandler::SwipeSideways);
    static const TypeId s_Sender('G', 'M', 'A', 'N');
    EXPECT_EQ(0, world->HandleMessage(&s_Sender, &GameStateDeactivateId()));
    EXPECT_EQ(GestureHandler::None, hunter->GetGestureCode());

    // Setting a level up removes the characters of the one before, even when no level
    // can be set up in its place.
    EXPECT_FALSE(world->Initialise());
    EXPECT_TRUE(world->GetCharacterMgr().GetCharacters().empty());
}

TEST_F(GameCharactersTest, ReReadingTheCatalogueKeepsTheDefinitionsLiveCharactersHold)
{
    LoadCatalogue();
    CharacterResourceManager& catalogue = m_Game->GetCharacterResourceManager();
    World* world = PushWorld();
    GameCharacter* hunter = Spawn(world, "Hunter", "Hero", true);
    ASSERT_NE(nullptr, hunter);
    CharacterDefinition* held = hunter->GetCharacterDefinition();
    ASSERT_EQ(catalogue.FindDefinition(TypeName("Hunter")), held);

    // The character test screen and the live-data update read the list again under live characters.
    WriteCharacter("Hunter", "HasUnderwaterAbility=\"true\"");
    ASSERT_TRUE(catalogue.LoadDefinitionList());
    CharacterDefinition* fresh = catalogue.FindDefinition(TypeName("Hunter"));
    ASSERT_NE(nullptr, fresh);
    EXPECT_NE(held, fresh);
    EXPECT_TRUE(fresh->m_bHasUnderwaterAbility);
    EXPECT_EQ(1u, catalogue.GetRetiredDefinitionCount());  // the Diver's and the Watched's went
    // The character still reads its own definition (freed memory here is what AddressSanitizer reports).
    EXPECT_EQ(held, hunter->GetCharacterDefinition());
    EXPECT_STREQ("Hunter", held->GetName());
    EXPECT_FALSE(held->m_bHasUnderwaterAbility);
    m_Game->Update();

    // Once the character is gone the next read lets the old definition go.
    world->GetCharacterMgr().RemoveAllCharacters();
    ASSERT_TRUE(catalogue.LoadDefinitionList());
    EXPECT_EQ(0u, catalogue.GetRetiredDefinitionCount());
    EXPECT_EQ(3u, catalogue.GetDefinitionCount());
}

TEST_F(GameCharactersTest, ClosingTheGameRemovesTheWorldsCharactersWhileTheirDefinitionsExist)
{
    LoadCatalogue();
    World* world = PushWorld();
    WatchedCharacter::s_Gone = WatchedCharacter::s_DefinitionHeld = false;
    ASSERT_NE(nullptr, Spawn(world, "Watched", "Watched", true));
    m_Game.reset();
    EXPECT_TRUE(WatchedCharacter::s_Gone);
    EXPECT_TRUE(WatchedCharacter::s_DefinitionHeld);
}

}  // namespace
