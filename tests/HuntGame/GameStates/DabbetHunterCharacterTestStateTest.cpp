// The hunt's character test screen: the hunt game opens it by its own type; its direction
// list shows the compass points the test creature's behaviour has, falls back to the first
// of them, turns the creature on a released button and holds it there; a behaviour without
// any direction keeps the pick; entering a level still ends the screen.

#include "HuntGame/GameStates/DabbetHunterCharacterTestState.h"

#include "HuntGame/Manager/DabbetHunterGame.h"
#include "HuntGame/Manager/HuntGameRegistration.h"
#include "HuntGame/Objects/DabbetBehaviours.h"
#include "HuntGame/Objects/DabbetHunterGameCharacter.h"
#include "KestEngine/Base/SceneGraph/KestButton.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/CharacterResourceManager/CharacterResourceManager.h"
#include "KestGame/Manager/GameCharacterMgr/GameCharacterMgr.h"
#include "KestGame/Manager/PlayerInventory/PlayerInventory.h"
#include "KestGame/GameStates/GameStatesTestSupport.h"
#include "Support/KestLevelTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const TypeId kRelease('r', 'e', 'l', ' ');

/// The hunt game with its object services installed, as Init does.
class CharacterTestHuntGame : public DabbetHunterGame
{
public:
    CharacterTestHuntGame()
    {
        InstallObjectServices();
        m_ActiveInventory = &m_UserInventory;
    }
    ~CharacterTestHuntGame() override
    {
        RemoveAllStates();
        UninstallObjectServices();
    }
};

/// A World that stays on the stack without a level.
class LevelLessWorld : public World
{
public:
    int Update() override { return 1; }
};

class DabbetHunterCharacterTestStateTest : public GameStatesTest
{
protected:
    void AfterSetUp() override
    {
        GameStatesTest::AfterSetUp();
        ASSERT_TRUE(RegisterHuntGameTypes());
        m_Game.reset();
        m_Game.reset(new CharacterTestHuntGame());
        SetHudBounds(0.0f, 480.0f, 0.0f, 320.0f);
        m_Game->GetUserInventory().SetPlayerName("");
        WriteCreature();
        WriteLayout();
        // Hunt creatures are made inside a current level.
        RegisterTestLevelClass();
        Write("Levels/Levels.xml", "<Levels><LevelList DirectoryName=\"Forest\"><LevelSet Type=\"Story\">"
                                   "<Level Type=\"TestLevel\" LevelName=\"F1\"/></LevelSet></LevelList></Levels>");
        ASSERT_TRUE(m_Game->GetLevelMgr().Load("Levels//Levels.xml"));
        m_Game->GetLevelMgr().SetCurrentLevel(m_Game->GetLevelMgr().FindLevel("Forest", LevelSetTypeId("Story"), "F1"));
        ASSERT_NE(nullptr, m_Game->GetLevelMgr().GetCurrentLevel());
        m_Game->PushState(new LevelLessWorld(), kPlaceBottom);
        m_Screen = m_Game->OpenCharacterTestState();
        ASSERT_NE(nullptr, m_Screen);
    }
    void BeforeTearDown() override
    {
        m_Game->RemoveAllStates();
        GameStatesTest::BeforeTearDown();
    }

    /// A direction node with its body and shadow sprites.
    static std::string DirectionNode(const char* name)
    {
        return std::string("<scnn Name=\"") + name + "\" numc=\"2\"><spri Name=\"body\"/><spri Name=\"shad\"/></scnn>";
    }

    /// "TestDoe", a hunt creature: "Run" shows East and West only, "Turn" all eight
    /// directions, "Still" none.
    void WriteCreature()
    {
        const std::string dir = "Character/TestDoe/";
        Write(dir + "Definition.xml", "<Definition><Params ClassType=\"DabbetHunterGameCharacter\"/></Definition>");
        std::string all;
        for (const char* name : {"nort", "neas", "east", "seas", "sout", "swes", "west", "nwes"})
            all += DirectionNode(name);
        // The direction nodes stand directly under the behaviour's scene graph.
        Write(dir + "EastWest.xml", NodeFile(DirectionNode("east") + DirectionNode("west")));
        Write(dir + "All.xml", NodeFile(all));
        Write(dir + "None.xml", NodeFile("<scnn Name=\"pict\"/>"));
        auto entry = [&](const char* key, const char* graph) {
            return std::string("<BehaviourBase Name=\"") + key +
                   "\"><Behaviour ClassName=\"DabbetBehaviourBase\" SceneGraphPath=\"" + dir + graph +
                   "\"/></BehaviourBase>";
        };
        Write(dir + "Behaviours.xml", "<Behaviours>" + entry("Run", "EastWest.xml") + entry("Turn", "All.xml") +
                                          entry("Still", "None.xml") + "</Behaviours>");
        Write("Character/CharacterDefinitions.xml",
              "<CharacterDefinitions><Definition Name=\"TestDoe\" DisplayName=\"Test doe\" DirPath=\"" + dir +
                  "\"/></CharacterDefinitions>");
        ASSERT_TRUE(m_Game->GetCharacterResourceManager().LoadDefinitionList());
    }
    void WriteLayout()
    {
        const std::string list = "<scnn Name=\"item\" numc=\"2\"><butt Name=\"butt\"/><font Name=\"name\"/></scnn>";
        Write("UI/CharacterTestState/TopCenter.xml",
              NodeFile("<drag Name=\"drag\" numc=\"1\"><grid Name=\"grid\" spax=\"80\" numc=\"1\">" + list +
                       "</grid></drag><drag Name=\"bdra\" numc=\"1\"><grid Name=\"bgri\" spax=\"60\" numc=\"1\">" +
                       list + "</grid></drag><drag Name=\"cdra\" numc=\"1\"><grid Name=\"grid\" spax=\"40\" numc=\"1\">" +
                       list + "</grid></drag>"));
    }

    void Release(const TypeId& id) { m_Screen->HandleMessage(&id, &kRelease); }
    /// Picks the listed behaviour of the key.
    void Pick(const char* key)
    {
        const std::vector<TypeName>& keys = m_Screen->GetBehaviourKeys();
        for (size_t k = 0; k < keys.size(); ++k)
        {
            if (keys[k].id == TypeName(key).id)
            {
                Release(TypeId('b', 'b', '0', char('0' + k)));
                return;
            }
        }
        ADD_FAILURE() << "no behaviour " << key;
    }
    DabbetHunterCharacterTestState* Screen() { return static_cast<DabbetHunterCharacterTestState*>(m_Screen); }
    DabbetHunterGameCharacter* Creature()
    {
        GameCharacter* character = m_Screen->GetTestCharacter();
        EXPECT_NE(nullptr, character);
        EXPECT_EQ(*DabbetHunterGameCharacter::StaticType(), *character->GetType());
        return static_cast<DabbetHunterGameCharacter*>(character);
    }
    /// The direction list's button names, in order (the texts need a renderer's font).
    std::vector<std::string> DirectionButtons()
    {
        std::vector<std::string> shown;
        KestSceneNode* grid = Screen()->GetDirectionGrid();
        for (int i = 0; grid && i < grid->GetChildCount(); ++i)
        {
            KestSceneNode* entry = grid->GetChild(i);
            KestSceneNode* button = nullptr;  // named after its direction by now
            for (int c = 0; c < entry->GetChildCount() && !button; ++c)
                button = NodeCast<KestButton>(entry->GetChild(c));
            char name[5];
            FourCCToString(button ? button->GetName().code : 0, name);
            shown.push_back(name);
        }
        return shown;
    }

    CharacterTestState* m_Screen = nullptr;
};

TEST_F(DabbetHunterCharacterTestStateTest, TheHuntGameOpensItsOwnScreenUnderTheCommonName)
{
    EXPECT_EQ(*DabbetHunterCharacterTestState::StaticType(), *m_Screen->GetType());
    EXPECT_STREQ("CharacterTestState", m_Screen->GetName());
    EXPECT_EQ(m_Screen, m_Game->FindCharacterTestState());
    EXPECT_FALSE(m_Screen->BlocksLowerStates());
    EXPECT_TRUE(DirectionButtons().empty());  // no creature yet

    // Entering a level ends the game's own screen too.
    World* world = m_Game->FindWorldState();
    ASSERT_NE(nullptr, world);
    world->OnLevelEnter();
    EXPECT_TRUE(m_Screen->HasLevelLeft());
    EXPECT_EQ(0, m_Screen->Update());
}

TEST_F(DabbetHunterCharacterTestStateTest, OnlyTheBehavioursDirectionsAreListedAndNorthFallsBackToTheFirst)
{
    ASSERT_EQ(kCompassNorth, Screen()->GetSelectedDirection());
    Pick("Run");
    EXPECT_EQ((std::vector<std::string>{"cd02", "cd06"}), DirectionButtons());
    EXPECT_EQ(kCompassEast, Screen()->GetSelectedDirection());
    DabbetHunterGameCharacter* creature = Creature();
    EXPECT_EQ(kCompassEast, creature->GetDirection());

    // West is picked and held: a creature turned away is turned back on the next update.
    Release(TypeId('c', 'd', '0', '6'));
    EXPECT_EQ(kCompassWest, Screen()->GetSelectedDirection());
    EXPECT_EQ(kCompassWest, creature->GetDirection());
    ASSERT_NE(nullptr, creature->GetCreatureBehaviour());
    EXPECT_TRUE(creature->GetCreatureBehaviour()->SetDirection(kCompassEast, false, false, true));
    EXPECT_EQ(1, m_Screen->Update());
    EXPECT_EQ(kCompassWest, creature->GetDirection());
    EXPECT_EQ(kCompassWest, creature->GetCreatureBehaviour()->GetDirection());

    // A number past the compass names no direction.
    Release(TypeId('c', 'd', '0', '9'));
    EXPECT_EQ(kCompassWest, Screen()->GetSelectedDirection());
}

TEST_F(DabbetHunterCharacterTestStateTest, ABehaviourWithEveryDirectionTurnsTheCreatureSouthEast)
{
    Pick("Turn");
    EXPECT_EQ((std::vector<std::string>{"cd00", "cd01", "cd02", "cd03", "cd04", "cd05", "cd06", "cd07"}),
              DirectionButtons());
    EXPECT_EQ(1, m_Screen->Update());
    EXPECT_EQ(kCompassNorth, Creature()->GetDirection());
    Release(TypeId('c', 'd', '0', '3'));
    EXPECT_EQ(kCompassSouthEast, Creature()->GetDirection());
    EXPECT_EQ(kCompassSouthEast, Creature()->GetCreatureBehaviour()->GetDirection());
}

TEST_F(DabbetHunterCharacterTestStateTest, ABehaviourWithoutDirectionsKeepsThePickAndListsNothing)
{
    Pick("Turn");
    Release(TypeId('c', 'd', '0', '5'));
    ASSERT_EQ(kCompassSouthWest, Screen()->GetSelectedDirection());
    Pick("Still");
    EXPECT_TRUE(DirectionButtons().empty());
    EXPECT_EQ(kCompassSouthWest, Screen()->GetSelectedDirection());
    EXPECT_EQ(1, m_Screen->Update());

    // The next behaviour with the direction takes it up again.
    Pick("Turn");
    EXPECT_EQ(1, m_Screen->Update());
    EXPECT_EQ(kCompassSouthWest, Creature()->GetDirection());
}

} // namespace
