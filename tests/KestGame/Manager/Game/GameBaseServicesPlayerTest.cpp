// The game's answers about the player, through the game object with its services installed,
// a World on its state list and a current level: a death leads to the level start or back to
// the front end, the active inventory's hearts, items and lives reach the player's health, the
// player switches to another character of the World, the characters keep their health bar,
// hand a ride over through the inventory and answer the character manager's questions, and a
// character class with its own object manager keeps its character definition apart from the
// manager's record.

#include "KestGame/Manager/Game/cGameBase.h"

#include "KestEngine/Base/Misc/KestAttributeMap.h"
#include "KestGame/KestGameRegistration.h"
#include "KestGame/Manager/Game/SaveTestGame.h"
#include "KestGame/Manager/GameCharacterMgr/GameCharacterMgr.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/PhysicsGameObject/PhysicsGameObjectInfo.h"
#include "KestGame/Objects/ResourceManagers/ObjectTypeRegistration.h"

#include "Support/KestGameObjectTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

/// The game object with its own settings and services, the user inventory active, and the
/// two character switches a game may turn on.
class PlayerGame : public cGameBase
{
public:
    PlayerGame()
    {
        m_PreviousSettings = SetGameSettings(&m_Settings);
        InstallObjectServices();
        InitInventoryCategories(&m_UserInventory);
        m_ActiveInventory = &m_UserInventory;
    }
    ~PlayerGame() override
    {
        UninstallObjectServices();
        SetGameSettings(m_PreviousSettings);
    }
    int GetCharacterSwitch1() override { return m_bDeathCostsLife ? 1 : 0; }
    int UsesBehaviourEnergy() override { return m_bEnergyRules ? 1 : 0; }
    using cGameBase::UpdateWorldCharacters;
    void DropActiveInventory() { m_ActiveInventory = nullptr; }

    GameSettings m_Settings;
    GameSettings* m_PreviousSettings = nullptr;
    bool m_bDeathCostsLife = true;
    bool m_bEnergyRules = false;
};

/// A character class of a game with its own object manager and record, as a map names it.
class MapCreature : public GameCharacter
{
public:
    KEST_DECLARE_NODE_TYPE('m', 'c', 'r', 't')
    typedef PhysicsGameObjectInfo InfoType;
    static const TypeName& GetStaticTypeName()
    {
        static const TypeName s_Name("MapCreature");
        return s_Name;
    }
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
};

class GameBaseServicesPlayerTest : public KestGameObjectFixture
{
protected:
    void AfterSetUp() override
    {
        KestGameObjectFixture::AfterSetUp();
        RegisterGameTypes();
        RegisterTestLevelClass();
        static bool s_Registered = RegisterManagedObjectType<MapCreature>();
        (void)s_Registered;
        m_Game.reset(new PlayerGame());
        m_Services = m_Game->GetObjectServices();
        ASSERT_EQ(m_Services, GetGameObjectServices());
    }
    void BeforeTearDown() override
    {
        m_Game->RemoveAllStates();
        m_Game.reset();
    }

    /// The catalogue ("Hero" and "Jeep" walk and idle; "Boat" is a ride-on; "Costume0" is the
    /// rider), a World at the bottom of the stack, the current level J1, and the player "Hero"
    /// named by the inventory, alive at (100, 50).
    void SetUpPlay()
    {
        WriteCharacter("Hero", "DefaultHealth=\"50\" RunSpeed=\"200\" IsPlayable=\"true\" "
                               "InvulnerabilityTime=\"2\" SpawnBehaviourBaseType=\"Idle\"");
        WriteCharacter("Jeep", "DefaultHealth=\"80\" RunSpeed=\"400\" SpawnBehaviourBaseType=\"Walk\"");
        WriteCharacter("Boat", "DefaultHealth=\"10\" IsRideOn=\"true\"");
        WriteCharacter("Costume0", "DefaultHealth=\"10\" RunSpeed=\"150\" InvulnerabilityTime=\"1.5\"");
        Write("Character/CharacterDefinitions.xml",
              "<CharacterDefinitions>"
              "<Definition Name=\"Hero\" DirPath=\"Character/Hero/\"/>"
              "<Definition Name=\"Jeep\" DirPath=\"Character/Jeep/\"/>"
              "<Definition Name=\"Boat\" DirPath=\"Character/Boat/\"/>"
              "<Definition Name=\"Costume0\" DirPath=\"Character/Costume0/\"/>"
              "</CharacterDefinitions>");
        ASSERT_EQ(1, m_Game->LoadResidentAssets());
        m_Game->GetCharacterResourceManager().LoadDefinitions({"Hero", "Jeep", "Boat", "Costume0"}, false);

        m_World = new World();
        m_Game->PushState(m_World, kPlaceBottom);
        Write("Levels/Levels.xml", SaveTestCatalogueXml());
        LevelMgr& levels = m_Game->GetLevelMgr();
        ASSERT_TRUE(levels.Load("Levels//Levels.xml"));
        levels.SetCurrentLevel(levels.FindLevel("Jungle", LevelSetTypeId("Story"), "J1"));
        ASSERT_NE(nullptr, m_Services->GetCurrentLevel());

        m_Hero = Spawn("Hero", "Hero", true, 100.0f, 50.0f);
        ASSERT_NE(nullptr, m_Hero);
        Inventory().SetPlayerName("Hero");
        ASSERT_EQ(m_Hero, m_Game->GetPlayerCharacter());
    }
    void WriteCharacter(const std::string& name, const std::string& params)
    {
        Write("Character/" + name + "/Definition.xml", "<Definition><Params " + params + "/></Definition>");
        Write("Character/" + name + "/Behaviours.xml",
              "<Behaviours>"
              "<BehaviourBase Name=\"Idle\"><Behaviour ClassName=\"behaviourPlayerTestNone\"/></BehaviourBase>"
              "<BehaviourBase Name=\"Walk\"><Behaviour ClassName=\"behaviourPlayerTestNone\"/></BehaviourBase>"
              "</Behaviours>");
    }
    /// A character of the World's manager, alive (respawned) at (x, y).
    GameCharacter* Spawn(const char* definition, const char* instance, bool player, float x, float y)
    {
        GameCharacter* character = m_World->GetCharacterMgr().CreateCharacter(
            TypeName(definition), TypeName(instance), x, y, 0.0f, player, 1, 0, 0, nullptr);
        if (character)
            character->Respawn(x, y, 1, TypeName("Idle"), 0);
        return character;
    }
    PlayerInventory& Inventory() { return m_Game->GetUserInventory(); }
    void SetItem(int category, const char* name, int32_t count)
    {
        const TypeName id(name);
        Inventory().FindOrCreateItemAt(category, id.id, name, 0, false);
        Inventory().SetItemCount(id.id, count, nullptr, false);
    }
    CharacterDefinition* Definition(const char* name)
    {
        return m_Game->GetCharacterResourceManager().FindDefinition(TypeName(name));
    }

    std::unique_ptr<PlayerGame> m_Game;
    GameObjectServices* m_Services = nullptr;
    World* m_World = nullptr;
    GameCharacter* m_Hero = nullptr;
};

}  // namespace

TEST_F(GameBaseServicesPlayerTest, ADeathWithoutLivesLeavesTheLevel)
{
    SetUpPlay();
    struct Case
    {
        const char* what;
        int32_t lives;
        bool leaveLevel;
        int destination;  // of the loading screen pushed; -1 none
        int32_t livesAfter;
    } cases[] = {
        {"a life left: the player comes back and pays a life", 1, false, -1, 0},
        {"no life left: the level starts again", 0, false, kLoadToPlay, 0},
        {"leaving on death: back to the front end", 2, true, kLoadToFrontEnd, 2},
    };
    for (const Case& c : cases)
    {
        SetItem(3, "Life", c.lives);
        m_Hero->Respawn(100.0f, 50.0f, 1, TypeName("Idle"), 1);
        if (c.leaveLevel)
            m_Hero->SetLeaveLevelOnDeath();
        m_Hero->TakeHit(nullptr, nullptr, "test", 1, 0, 0, nullptr, nullptr, nullptr, 0, "", "");
        ASSERT_EQ(0, m_Hero->GetHealth()) << c.what;
        m_Hero->RespawnAfterDeath();

        LoadingScreen* screen = m_Game->FindLoadingScreenState();
        EXPECT_EQ(c.destination, screen ? screen->GetDestination() : -1) << c.what;
        EXPECT_EQ(c.livesAfter, m_Services->GetPlayerLifeCount()) << c.what;
        EXPECT_EQ(c.destination == kLoadToFrontEnd, m_World->GetPhase() == World::kPhaseLeaveToFrontEnd) << c.what;
        if (c.destination == kLoadToFrontEnd)
        {
            EXPECT_EQ(11, m_Game->GetFrontEndPageToOpen());
        }
        if (c.destination == -1)
        {
            EXPECT_EQ(m_Hero->GetMaxHealth(), m_Hero->GetHealth()) << c.what;  // came back
        }
        if (screen)
            m_Game->RemoveState(screen);
        m_Game->SetLevelStartUnderWay(false);
    }
}

TEST_F(GameBaseServicesPlayerTest, AHeartAddsTwentyFiveHealthAndTheInventoryAnswers)
{
    SetUpPlay();
    EXPECT_EQ(1, m_Services->HasPlayerInventory());
    EXPECT_EQ(0, m_Services->GetPlayerInventoryMaxHealth());
    EXPECT_EQ(50, m_Hero->GetMaxHealth());

    SetItem(6, "HeartSlot", 1);
    EXPECT_EQ(25, m_Services->GetPlayerInventoryMaxHealth());
    EXPECT_EQ(75, m_Hero->GetMaxHealth());
    SetItem(6, "HeartSlot", 3);
    EXPECT_EQ(125, m_Hero->GetMaxHealth());
    m_Hero->SetHealth(120);
    m_Hero->AddHealth(30);
    EXPECT_EQ(125, m_Hero->GetHealth());  // clamped to the hearts' maximum
    // Only the player has the inventory's hearts.
    GameCharacter* poacher = Spawn("Hero", "Poacher", false, 300.0f, 50.0f);
    ASSERT_NE(nullptr, poacher);
    EXPECT_EQ(50, poacher->GetMaxHealth());

    // Items by name: found with their count; "NeverDie" without an active time has none left.
    SetItem(6, "NeverDie", 1);
    int32_t count = -1;
    int left = -1;
    EXPECT_EQ(1, m_Services->FindPlayerInventoryItem("HeartSlot", &count, &left));
    EXPECT_EQ(3, count);
    EXPECT_EQ(1, m_Services->FindPlayerInventoryItem("NeverDie", &count, &left));
    EXPECT_EQ(0, left);
    EXPECT_FALSE(m_Hero->IsNeverDieActive());
    EXPECT_EQ(0, m_Services->FindPlayerInventoryItem("MegaSmash", &count, &left));
    EXPECT_EQ(0, count);

    // Lives: counted and used.
    SetItem(3, "Life", 2);
    EXPECT_EQ(2, m_Services->GetPlayerLifeCount());
    m_Services->UsePlayerLife();
    EXPECT_EQ(1, m_Services->GetPlayerLifeCount());

    // Without an active inventory every answer is neutral.
    m_Game->DropActiveInventory();
    EXPECT_EQ(0, m_Services->HasPlayerInventory());
    EXPECT_EQ(0, m_Services->GetPlayerInventoryMaxHealth());
    EXPECT_EQ(0, m_Services->GetPlayerLifeCount());
    EXPECT_EQ(0, m_Services->FindPlayerInventoryItem("HeartSlot", &count, &left));
    m_Services->UsePlayerLife();
    EXPECT_EQ(1, Inventory().GetLifeCount());
}

TEST_F(GameBaseServicesPlayerTest, ACharacterSwitchHandsThePlayerOver)
{
    SetUpPlay();
    GameCharacter* jeep = Spawn("Jeep", "Jeep", false, 600.0f, 50.0f);
    GameCharacter* poacher = Spawn("Hero", "Poacher", false, 700.0f, 50.0f);
    ASSERT_NE(nullptr, jeep);
    ASSERT_NE(nullptr, poacher);
    jeep->Deactivate(false);
    m_Hero->SetRunSpeed(321.0f);
    m_Hero->SetTarget(poacher);
    m_Hero->SetClimbTarget(Vector2(5.0f, 6.0f));

    // A name the World does not know switches nothing.
    EXPECT_EQ(0, m_Services->SwitchPlayerCharacter("Plane", TypeName("Plane"), Vector2(0.0f, 0.0f), TypeName()));
    EXPECT_EQ(m_Hero, m_Game->GetPlayerCharacter());
    EXPECT_TRUE(m_Hero->IsActive());

    // The default behaviour name spawns the new player in its definition's spawn behaviour.
    ASSERT_EQ(1, m_Services->SwitchPlayerCharacter("Jeep", TypeName("Jeep"), Vector2(400.0f, 60.0f), TypeName()));
    EXPECT_EQ(jeep, m_Game->GetPlayerCharacter());
    EXPECT_STREQ("Jeep", Inventory().GetPlayerName());
    EXPECT_TRUE(jeep->IsPlayer());
    EXPECT_TRUE(jeep->IsActive());
    EXPECT_FALSE(m_Hero->IsPlayer());
    EXPECT_FALSE(m_Hero->IsActive());
    const float* at = jeep->GetWorldPosition();
    EXPECT_FLOAT_EQ(400.0f, at[0]);
    EXPECT_FLOAT_EQ(60.0f, at[1]);
    EXPECT_EQ(1, jeep->GetFacing());
    EXPECT_FLOAT_EQ(321.0f, jeep->GetRunSpeed());  // kept through the spawn
    EXPECT_EQ(TypeName("Walk").id, jeep->GetCurrentKey().id);
    EXPECT_EQ(poacher, jeep->GetTarget());
    EXPECT_EQ(nullptr, m_Hero->GetTarget());
    EXPECT_FLOAT_EQ(5.0f, jeep->GetClimbTarget().x);
    EXPECT_FLOAT_EQ(6.0f, jeep->GetClimbTarget().y);
    EXPECT_EQ(1, m_World->GetCharacterMgr().GetActivePlayers());

    // Back again with a named behaviour.
    ASSERT_EQ(1, m_Services->SwitchPlayerCharacter("Hero", TypeName("Hero"), Vector2(410.0f, 60.0f), TypeName("Walk")));
    EXPECT_EQ(m_Hero, m_Game->GetPlayerCharacter());
    EXPECT_EQ(TypeName("Walk").id, m_Hero->GetCurrentKey().id);
    EXPECT_FALSE(jeep->IsActive());
}

TEST_F(GameBaseServicesPlayerTest, CharactersKeepTheirHealthBarRideThroughTheInventoryAndAnswerTheManager)
{
    SetUpPlay();
    // The health bar is the character's own child and shows its health.
    EXPECT_EQ(m_Hero, m_Hero->GetHealthBar().GetParent());
    EXPECT_EQ(kSceneNodePlaying, m_Hero->GetHealthBar().GetState());
    m_Hero->TakeHit(nullptr, nullptr, "test", 0, 20, 0, nullptr, nullptr, nullptr, 0, "", "");
    EXPECT_FLOAT_EQ(0.6f, m_Hero->GetHealthBar().GetLevel());
    m_Hero->Deactivate(false);
    EXPECT_EQ(kSceneNodePaused, m_Hero->GetHealthBar().GetState());

    // The manager asks the characters themselves: an invulnerable one takes no hit.
    GameCharacterMgr& characters = m_World->GetCharacterMgr();
    GameCharacter* poacher = Spawn("Hero", "Poacher", false, 100.0f, 50.0f);
    ASSERT_NE(nullptr, poacher);
    std::vector<GameCharacter*> hittable;
    characters.CollectCharactersInRange(hittable, Vector2(100.0f, 50.0f), 100.0f, true);
    EXPECT_EQ(std::vector<GameCharacter*>{poacher}, hittable);
    poacher->StartInvulnerability(false);
    hittable.clear();
    characters.CollectCharactersInRange(hittable, Vector2(100.0f, 50.0f), 100.0f, true);
    EXPECT_TRUE(hittable.empty());

    // Under the energy rules the game's frame recharges the playable characters.
    m_Game->m_bEnergyRules = true;
    poacher->SetEnergy(50.0f);
    m_Engine->Clock().Advance(10.0);
    m_Game->UpdateWorldCharacters(m_World);
    EXPECT_FLOAT_EQ(51.0f, poacher->GetEnergy());

    // A hit on the ride-on player hands the ride over to "Costume0", named in the inventory.
    GameCharacter* rider = Spawn("Costume0", "Costume0", false, 0.0f, 0.0f);
    GameCharacter* boat = Spawn("Boat", "Boat", true, 500.0f, 50.0f);
    ASSERT_NE(nullptr, rider);
    ASSERT_NE(nullptr, boat);
    rider->Deactivate(false);
    Inventory().SetPlayerName("Boat");
    ASSERT_EQ(boat, m_Game->GetPlayerCharacter());
    boat->TakeHit(nullptr, nullptr, "test", 0, 5, 0, nullptr, nullptr, nullptr, 0, "", "");
    EXPECT_EQ(10, boat->GetHealth());  // no damage
    boat->Update(m_World);
    EXPECT_STREQ("Costume0", Inventory().GetPlayerName());
    EXPECT_EQ(rider, m_Game->GetPlayerCharacter());
    EXPECT_TRUE(rider->IsPlayer());
    EXPECT_TRUE(rider->IsActive());
    EXPECT_FALSE(boat->IsPlayer());
    EXPECT_FLOAT_EQ(1.5f, rider->GetInvulnerabilityTimer());  // invulnerable, without flashing
    EXPECT_FALSE(rider->IsFlashing());
}

TEST_F(GameBaseServicesPlayerTest, ACharacterClassWithItsOwnManagerKeepsItsCharacterDefinition)
{
    SetUpPlay();
    Write("Creatures/Beast.xml", "<Definition/>");
    AttributeMap map;
    SetAttribute(&map, KestStringRef("DefinitionPath"), "Creatures/Beast.xml");
    AttributeReader reader(&map);
    GameObject* made = m_World->GetGameObjectSystem().CreateGameObject(
        *MapCreature::StaticType(), m_Services->GetCurrentLevel(), 200.0f, 40.0f, 0, 0, &reader, false, true);
    MapCreature* beast = NodeCast<MapCreature>(made);
    ASSERT_NE(nullptr, beast);
    // The manager's record is the game object's definition, not the character's.
    ASSERT_NE(nullptr, beast->GetDefinition());
    EXPECT_EQ(nullptr, beast->GetCharacterDefinition());

    CharacterDefinition* hero = Definition("Hero");
    beast->Init("Beast", Vector2(200.0f, 40.0f), 0.0f, 1, hero, false, nullptr);
    ASSERT_EQ(hero, beast->GetCharacterDefinition());
    GameObjectInfo* record = beast->GetDefinition();
    // Bound again through its manager: the character definition stays.
    EXPECT_EQ(1, beast->Load("Creatures/Beast.xml"));
    EXPECT_EQ(hero, beast->GetCharacterDefinition());
    EXPECT_EQ(record, beast->GetDefinition());
    EXPECT_EQ(50, beast->GetMaxHealth());
}
