// The character test screen: its two lists, spawning and holding the test character in the
// picked behaviour, a character the World removed, the buttons without a World, and the end
// of the screen when the World enters a level.

#include "GameStatesTestSupport.h"
#include "KestEngine/Base/IO/IOSystem.h"
#include "KestEngine/Base/IO/KestInput.h"
#include "KestEngine/Base/Resources/KestResourceTracker.h"
#include "KestEngine/Base/SceneGraph/KestButton.h"
#include "KestEngine/Base/SceneGraph/KestDragPlane.h"
#include "KestEngine/Base/SceneGraph/KestGridNode.h"
#include "KestGame/GameStates/CharacterTestState.h"
#include "KestGame/GameStates/GameStatesRegistration.h"
#include "KestGame/GameStates/World.h"
#include "KestGame/Manager/CharacterResourceManager/CharacterResourceManager.h"
#include "KestGame/Manager/Game/GameSettings.h"
#include "KestGame/Manager/GameCharacterMgr/GameCharacterMgr.h"
#include "KestGame/Objects/Behaviour/Behaviour.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace
{
// An empty behaviour, told from the other two only by its class and declared name. The ClassName
// attributes in the written Behaviours.xml files refer to these classes by name, so renaming one
// means changing WriteCatalogue as well.
class behaviourCharacterTestIdle : public behaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourCharacterTestIdle, "Idle")
};

class behaviourCharacterTestRun : public behaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourCharacterTestRun, "Run")
};

// Only Char05's file lists this one, which gives that character three behaviours where the others
// have two.
class behaviourCharacterTestWalk : public behaviour
{
public:
    KEST_DECLARE_BEHAVIOUR(behaviourCharacterTestWalk, "Walk")
};

/// The game with its object services, settings and the user's inventory active.
class CharacterTestGame : public cGame
{
public:
    // SetGameSettings hands back the settings that were current before, and the destructor needs
    // them to undo the swap.
    CharacterTestGame()
    {
        m_Previous = SetGameSettings(&m_Settings);
        InstallObjectServices();
        m_ActiveInventory = &m_UserInventory;
    }
    // The states go first, while the object services and settings they were created under are
    // still in place. The settings pointer must be put back before the body ends, because
    // m_Settings is destroyed right after it.
    ~CharacterTestGame() override
    {
        RemoveAllStates();
        UninstallObjectServices();
        SetGameSettings(m_Previous);
    }

    GameSettings m_Settings;
    GameSettings* m_Previous = nullptr;
};

// Passed as the second argument of HandleMessage, with the id of the released button as the first.
const TypeId kRelease('r', 'e', 'l', ' ');

/// A World that stays on the stack without a level.
class LevelLessWorld : public World
{
public:
    // World's own update is not called, so a test can run state updates without supplying a level.
    int Update() override { return 1; }
};

class CharacterTestStateTest : public GameStatesTest
{
protected:
    // Builds the game, cameras, player name and files in the order the screen needs them: the
    // catalogue and layout must be on disk before any test calls PushScreen.
    void AfterSetUp() override
    {
        GameStatesTest::AfterSetUp();
        // The flag is static because it has to outlast the fixture, which is constructed anew for
        // each test, while the behaviour types are to be registered once per process.
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            ASSERT_TRUE(RegisterBehaviourType<behaviourCharacterTestIdle>());
            ASSERT_TRUE(RegisterBehaviourType<behaviourCharacterTestRun>());
            ASSERT_TRUE(RegisterBehaviourType<behaviourCharacterTestWalk>());
        }
        // The old game is destroyed before the new one is constructed. With the second reset
        // alone, the new constructor would run first, and the old game's destructor would then act
        // after the new settings and services were installed.
        m_Game.reset();
        m_Game.reset(new CharacterTestGame());
        SetHudBounds(0.0f, 480.0f, 0.0f, 320.0f);
        // The world camera starts at x = 1000 while the HUD starts at 0, so the two coordinate
        // systems cannot be confused unnoticed: HUD x 240 lies at world x 1000 + 240 = 1240, and y
        // is the same in both.
        m_Game->GetCamera(0)->SetOrthographic(1000.0f, 1480.0f, 0.0f, 320.0f);
        // Matches the name of the thirteenth definition written by WriteCatalogue, so the player
        // has a character to be spawned as.
        m_Game->GetUserInventory().SetPlayerName("Hunter");
        WriteCatalogue();
        WriteLayout();
    }
    void BeforeTearDown() override
    {
        m_Game->RemoveAllStates();
        GameStatesTest::BeforeTearDown();
    }

    /// Twelve characters "Char00" ... "Char11" (Char05 can also walk, Char00 has an icon) and
    /// the player's "Hunter".
    void WriteCatalogue()
    {
        std::string list = "<CharacterDefinitions>";
        // Runs 13 times, and the last pass writes "Hunter" in place of the formatted name, so
        // there is no "Char12". Each pass writes the character's two files and adds its entry to
        // the list.
        for (int i = 0; i <= 12; ++i)
        {
            char name[16];
            std::snprintf(name, sizeof(name), "Char%02d", i);
            const std::string character = i == 12 ? "Hunter" : name;
            const std::string dir = "Character/" + character + "/";
            Write(dir + "Definition.xml", std::string("<Definition><Params ") +
                                              (i == 0 ? "IconPath=\"UI/Icons/Char00.xml\"" : "") +
                                              "/></Definition>");
            // Every character gets Idle and Run, so behaviour indices 0 and 1 are valid whichever
            // one is selected.
            std::string behaviours = "<Behaviours>"
                                     "<BehaviourBase Name=\"Idle\"><Behaviour ClassName=\"behaviourCharacterTestIdle\" "
                                     "SceneGraphPath=\"Behaviours/None.xml\"/></BehaviourBase>"
                                     "<BehaviourBase Name=\"Run\"><Behaviour ClassName=\"behaviourCharacterTestRun\" "
                                     "SceneGraphPath=\"Behaviours/None.xml\"/></BehaviourBase>";
            if (i == 5)
                behaviours += "<BehaviourBase Name=\"Walk\"><Behaviour ClassName=\"behaviourCharacterTestWalk\" "
                              "SceneGraphPath=\"Behaviours/None.xml\"/></BehaviourBase>";
            Write(dir + "Behaviours.xml", behaviours + "</Behaviours>");
            list += "<Definition Name=\"" + character + "\" DisplayName=\"Shown " + character + "\" DirPath=\"" + dir +
                    "\"/>";
        }
        Write("Character/CharacterDefinitions.xml", list + "</CharacterDefinitions>");
        Write("UI/Icons/Char00.xml", NodeFile("<scnn Name=\"pict\"/>"));
        // A failed assertion here leaves only this helper; AfterSetUp still goes on to write the
        // layout.
        ASSERT_TRUE(Catalogue().LoadDefinitionList());
        ASSERT_EQ(13u, Catalogue().GetDefinitionCount());
    }
    // Each drag plane holds a grid with a single "item" entry, while the tests expect one entry
    // per character or behaviour. The spacings of 80 and 60 feed the scroll limits checked in the
    // first test, so changing them changes those numbers. In this file numc equals the number of
    // direct children.
    void WriteLayout()
    {
        Write("UI/CharacterTestState/TopCenter.xml",
              NodeFile("<drag Name=\"drag\" numc=\"1\"><grid Name=\"grid\" spax=\"80\" numc=\"1\">"
                       "<scnn Name=\"item\" numc=\"3\"><butt Name=\"butt\" numc=\"1\"><scnn Name=\"idle\"/></butt>"
                       "<scnn Name=\"icon\"/><font Name=\"name\"/>"
                       "</scnn></grid></drag>"
                       "<drag Name=\"bdra\" numc=\"1\"><grid Name=\"bgri\" spax=\"60\" numc=\"1\">"
                       "<scnn Name=\"item\" numc=\"2\"><butt Name=\"butt\"/><font Name=\"name\"/></scnn></grid></drag>"));
    }

    CharacterResourceManager& Catalogue() { return m_Game->GetCharacterResourceManager(); }
    /// The catalogue index of a definition.
    int IndexOf(const char* name)
    {
        // Looks the name up by id, so tests need not assume that the catalogue keeps the order in
        // which the definitions were written.
        for (size_t i = 0; i < Catalogue().GetDefinitionCount(); ++i)
        {
            if (Catalogue().GetDefinitionByIndex(i)->GetNameId().id == TypeName(name).id)
                return int(i);
        }
        // Release would turn -1 into the digits '0' and '/', since -1 / 10 is 0 and -1 % 10 is -1,
        // so a misspelt name does not stop a test by itself.
        return -1;
    }
    // Goes to the bottom of the stack so that the screen, pushed on top, has a World below it. The
    // game holds the state; tests use the returned pointer only while it is on the stack.
    World* PushWorld()
    {
        World* world = new LevelLessWorld();
        m_Game->PushState(world, kPlaceBottom);
        return world;
    }
    // Creates the screen by its registered name, pushes it and only then sets it up, then runs one
    // frame and one state update before a test looks at it. The null check is an EXPECT because
    // gtest's ASSERT macros cannot be used in a function that returns a value.
    CharacterTestState* PushScreen()
    {
        CharacterTestState* screen = static_cast<CharacterTestState*>(CreateGameState("CharacterTestState", nullptr));
        EXPECT_NE(nullptr, screen);
        m_Game->PushState(screen, kPlaceTop);
        EXPECT_EQ(1, screen->Setup());
        Frame(1.0 / 30.0);
        m_Game->UpdateStates();
        return screen;
    }
    // Sends the release message straight to the screen, without touch input. The id is two letters
    // and a two-digit index: 'c', 'h', 5 becomes "ch05". Indices must lie in 0 to 99, as 100 / 10
    // would run past the digit '9'.
    static void Release(CharacterTestState* screen, char first, char second, int index)
    {
        const TypeId id(first, second, char('0' + index / 10), char('0' + index % 10));
        screen->HandleMessage(&id, &kRelease);
    }
    /// The button of a list entry (named by the list), or null.
    static KestSceneNode* ButtonOf(KestSceneNode* entry)
    {
        // The entry test in the loop condition makes a null entry fall through to the null return.
        // The button is found by node type because the screen renames it, as the "ch00" and "bb00"
        // ids show.
        for (int i = 0; entry && i < entry->GetChildCount(); ++i)
        {
            if (NodeCast<KestButton>(entry->GetChild(i)))
                return entry->GetChild(i);
        }
        return nullptr;
    }
    /// The names of the list grid's buttons, in order.
    static std::vector<TypeId> ButtonNames(KestSceneNode* grid)
    {
        std::vector<TypeId> names;
        for (int i = 0; grid && i < grid->GetChildCount(); ++i)
        {
            KestSceneNode* button = ButtonOf(grid->GetChild(i));
            // An entry without a button adds an empty id instead of being skipped, so the result
            // stays aligned with the grid's children.
            names.push_back(button ? button->GetName() : TypeId());
        }
        return names;
    }
    void Touch(float x, float y, bool down)
    {
        ScopedInputSource source(3);
        TouchRecord record;
        // The current record is read first and only the position and the down flag are changed, so
        // its other fields are written back as they were read.
        m_Engine->IO().GetTouch(&record, 0);
        record.x = x;
        record.y = y;
        record.down = down ? 1 : 0;
        m_Engine->IO().SetTouch(&record, 0, 0);
    }
    static void ExpectAt(float x, float y, GameCharacter* character)
    {
        const float* position = character->GetPosition();
        EXPECT_NEAR(x, position[0], 0.01f);
        EXPECT_NEAR(y, position[1], 0.01f);
    }
};

TEST_F(CharacterTestStateTest, SetupListsEveryCharacterAndTheFirstOnesBehaviours)
{
    ResourceTracker* tracker = GetResourceTracker();
    ASSERT_NE(nullptr, tracker);
    // Loading is switched off beforehand so that two things become visible: the screen turns it
    // on, and leaving the screen restores the earlier value, not simply "on".
    tracker->SetLoadingEnabled(false);
    CharacterTestState* screen = PushScreen();
    EXPECT_TRUE(tracker->IsLoadingEnabled());
    EXPECT_FALSE(screen->BlocksLowerStates());
    EXPECT_STREQ("CharacterTestState", screen->GetName());

    // The ids number the catalogue positions, from "ch00" to "ch12" for the 13 definitions, and
    // are not taken from the characters' names.
    std::vector<TypeId> expected;
    for (int i = 0; i < 13; ++i)
        expected.push_back(TypeId('c', 'h', char('0' + i / 10), char('0' + i % 10)));
    EXPECT_EQ(expected, ButtonNames(screen->GetCharacterGrid()));
    EXPECT_EQ(0, screen->GetSelectedCharacter());
    const size_t first = Catalogue().GetDefinitionByIndex(0)->GetBehaviourSet().size();
    ASSERT_EQ(first, screen->GetBehaviourKeys().size());
    // Two buttons are right as long as the first definition in the catalogue is not Char05, which
    // has three behaviours.
    EXPECT_EQ((std::vector<TypeId>{TypeId('b', 'b', '0', '0'), TypeId('b', 'b', '0', '1')}),
              ButtonNames(screen->GetBehaviourGrid()));
    // Only the character with an icon path got its icon file.
    KestSceneNode* iconOwner = screen->GetCharacterGrid()->GetChild(IndexOf("Char00"));
    // The layout gives the "icon" node no children, so the one child found here came from Char00's
    // icon file.
    EXPECT_EQ(1, iconOwner->FindChild(TypeId('i', 'c', 'o', 'n'), 1, TypeId())->GetChildCount());

    // The lists scroll past 400 units: 13 cells of 80 and 2 of 60.
    KestDragPlane* characters = NodeCast<KestDragPlane>(screen->GetCharacterDragPlane());
    KestDragPlane* behaviours = NodeCast<KestDragPlane>(screen->GetBehaviourDragPlane());
    ASSERT_NE(nullptr, characters);
    ASSERT_NE(nullptr, behaviours);
    // The extent is 960 - 400 = 560. The bounds reach half a cell beyond the first and last
    // entries: from -40 to 960 + 40 = 1000.
    EXPECT_FLOAT_EQ(80.0f * 12.0f - 400.0f, characters->GetExtentsMax().x);
    EXPECT_FLOAT_EQ(-40.0f, characters->GetBoundsMin()[0]);
    EXPECT_FLOAT_EQ(80.0f * 12.5f, characters->GetBoundsMax()[0]);
    // Two cells give 60 - 400 = -340, which is held at 0 because the list fits without scrolling.
    // The upper bound is 60 + 30 = 90.
    EXPECT_FLOAT_EQ(0.0f, behaviours->GetExtentsMax().x);
    EXPECT_FLOAT_EQ(90.0f, behaviours->GetBoundsMax()[0]);

    // Without a World the buttons do nothing.
    Release(screen, 'c', 'h', IndexOf("Char05"));
    Release(screen, 'b', 'b', 0);
    EXPECT_EQ(0, screen->GetSelectedCharacter());
    EXPECT_EQ(nullptr, screen->GetTestCharacter());

    // Leaving puts the loading switch back.
    m_Game->RemoveAllStates();
    EXPECT_FALSE(tracker->IsLoadingEnabled());
    // The tracker outlives this test's screen, so loading is switched on again for whatever runs
    // next.
    tracker->SetLoadingEnabled(true);
}

TEST_F(CharacterTestStateTest, PickingSpawnsTheCharacterOnceAndAnotherCharacterReplacesEveryone)
{
    // The World has to be there before any button is released, since without one the screen
    // ignores them.
    World* world = PushWorld();
    CharacterTestState* screen = PushScreen();
    EXPECT_TRUE(world->IsActive());  // the screen does not block the level
    GameCharacterMgr& characters = world->GetCharacterMgr();
    const int first = IndexOf("Char03");
    Release(screen, 'c', 'h', first);
    ASSERT_EQ(first, screen->GetSelectedCharacter());
    // A copy, so the comparisons below do not depend on what the screen does to its own list.
    const std::vector<TypeName> keys = screen->GetBehaviourKeys();
    ASSERT_EQ(2u, keys.size());

    Release(screen, 'b', 'b', 0);
    GameCharacter* character = screen->GetTestCharacter();
    ASSERT_NE(nullptr, character);
    EXPECT_EQ(Catalogue().GetDefinitionByIndex(size_t(first)), character->GetCharacterDefinition());
    EXPECT_FALSE(character->IsPlayer());
    EXPECT_EQ(keys[0].id, character->GetCurrentKey().id);
    ExpectAt(1240.0f, 80.0f, character);  // under the HUD point (240, 80)
    GameCharacter* player = characters.FindPlayerCharacter();
    ASSERT_NE(nullptr, player);
    // The player's character exists beside the test character but is parked far outside the
    // camera's range, which is why the count below is 2.
    ExpectAt(-10000.0f, -10000.0f, player);
    EXPECT_EQ(2u, characters.GetCharacters().size());

    // Another behaviour of the same character switches it without spawning again.
    Release(screen, 'b', 'b', 1);
    // The same pointer shows that the character was switched in place and not replaced.
    EXPECT_EQ(character, screen->GetTestCharacter());
    EXPECT_EQ(keys[1].id, character->GetCurrentKey().id);
    EXPECT_EQ(keys[1].id, screen->GetSelectedBehaviour().id);
    EXPECT_EQ(2u, characters.GetCharacters().size());
    // A behaviour index past the list is ignored.
    Release(screen, 'b', 'b', 7);
    EXPECT_EQ(keys[1].id, character->GetCurrentKey().id);

    // Another character: everyone goes, the new one comes.
    KestWeakRef<GameCharacter> old(character);
    const int second = IndexOf("Char05");
    // Selecting only refills the behaviour list; the new character is spawned by the behaviour
    // release that follows.
    Release(screen, 'c', 'h', second);
    EXPECT_EQ(3u, screen->GetBehaviourKeys().size());
    EXPECT_EQ(3, screen->GetBehaviourGrid()->GetChildCount());
    // Index 2 exists only because Char05 has a third behaviour; for Char03 it would have been
    // ignored.
    Release(screen, 'b', 'b', 2);
    // The weak reference was taken while the old character was alive, so null means it is really
    // gone. The raw character and player pointers must not be used from here on.
    EXPECT_EQ(nullptr, old.Get());
    ASSERT_NE(nullptr, screen->GetTestCharacter());
    EXPECT_EQ(Catalogue().GetDefinitionByIndex(size_t(second)), screen->GetTestCharacter()->GetCharacterDefinition());
    // Still 2, not 3 or 4: the earlier pair was removed before the new pair was added.
    EXPECT_EQ(2u, characters.GetCharacters().size());

    // A character index without a definition selects nothing.
    Release(screen, 'c', 'h', 99);
    EXPECT_EQ(second, screen->GetSelectedCharacter());
}

TEST_F(CharacterTestStateTest, TheCharacterIsHeldAtItsPointInThePickedBehaviour)
{
    PushWorld();
    CharacterTestState* screen = PushScreen();
    // No character is picked first, because Setup already selected index 0.
    Release(screen, 'b', 'b', 0);
    GameCharacter* character = screen->GetTestCharacter();
    ASSERT_NE(nullptr, character);
    const TypeName picked = screen->GetSelectedBehaviour();
    const TypeName other = screen->GetBehaviourKeys()[1];

    // Both the behaviour and the position are disturbed, and a single Update has to restore both.
    character->SwitchBehaviourNow(other);
    const float away[2] = {5.0f, 5.0f};
    character->SetPosition2D(away);
    EXPECT_EQ(1, screen->Update());
    EXPECT_EQ(picked.id, character->GetCurrentKey().id);
    ExpectAt(1240.0f, 80.0f, character);

    // A request for another behaviour is replaced by the picked one.
    character->RequestCharacterState(other, Vector2(0.0f, 0.0f));
    EXPECT_EQ(1, screen->Update());
    EXPECT_EQ(picked.id, character->GetPendingKey().id);
    // Applied by hand to show that the replaced request keeps the character in the picked
    // behaviour once it takes effect.
    character->ApplyPendingBehaviour();
    EXPECT_EQ(picked.id, character->GetCurrentKey().id);
}

TEST_F(CharacterTestStateTest, ACharacterTheWorldRemovedIsSpawnedAgainOnTheNextPick)
{
    World* world = PushWorld();
    CharacterTestState* screen = PushScreen();
    Release(screen, 'b', 'b', 0);
    ASSERT_NE(nullptr, screen->GetTestCharacter());
    // The removal goes past the screen, which must notice it: its getter returns null and its
    // Update still has to run without a character.
    world->GetCharacterMgr().RemoveAllCharacters();
    EXPECT_EQ(nullptr, screen->GetTestCharacter());
    EXPECT_EQ(1, screen->Update());

    Release(screen, 'b', 'b', 1);
    GameCharacter* character = screen->GetTestCharacter();
    ASSERT_NE(nullptr, character);
    // Both the test character and the player's come back, although only a behaviour was picked and
    // the character selection was left alone.
    EXPECT_EQ(2u, world->GetCharacterMgr().GetCharacters().size());
    EXPECT_EQ(screen->GetBehaviourKeys()[1].id, character->GetCurrentKey().id);
}

TEST_F(CharacterTestStateTest, ATouchedCharacterButtonSelectsAndEnteringALevelEndsTheScreen)
{
    World* world = PushWorld();
    CharacterTestState* screen = PushScreen();
    // Differs from the initial selection of 0, so the touch must really change something.
    const int target = 1;
    KestSceneNode* entry = screen->GetCharacterGrid()->GetChild(target);
    KestSceneNode* button = ButtonOf(entry);
    ASSERT_NE(nullptr, button);
    // Gives the button a 20 by 20 area around its own position, so the point touched is its
    // centre.
    button->SetBounds(Vector3(-10.0f, -10.0f, 0.0f), Vector3(10.0f, 10.0f, 0.0f));
    const float* at = button->GetWorldPosition();
    // The HUD camera shows 0..480 x 0..320 on a 480 x 320 screen: HUD points are pixels.
    const float x = at[0];
    const float y = at[1];
    // Checked before touching, so that a failure further down points to the input path and not to
    // the chosen point.
    EXPECT_EQ(1, static_cast<KestButton*>(button)->IsPointInside(x, y));
    // The touch is held for two frames and then lifted for two, so the press and the release are
    // each seen by frames of their own before the states are updated.
    Touch(x, y, true);
    Frame(1.0 / 30.0);
    Frame(1.0 / 30.0);
    Touch(x, y, false);
    Frame(1.0 / 30.0);
    Frame(1.0 / 30.0);
    m_Game->UpdateStates();
    EXPECT_EQ(target, screen->GetSelectedCharacter());

    // Entering a level only marks the screen; the next state update takes it off the stack, so the
    // screen pointer is not used after that. The World stays.
    world->OnLevelEnter();
    EXPECT_TRUE(screen->HasLevelLeft());
    m_Game->UpdateStates();
    EXPECT_EQ(nullptr, m_Game->FindCharacterTestState());
    EXPECT_EQ(world, m_Game->FindWorldState());
}

} // namespace
