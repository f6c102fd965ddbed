// Collectable generators: groups made per marker, random groups shown at the generator, the
// wait with its countdown, the collection limit, the withdrawal of uncollected groups and the
// level-entry switch; the bank's count text.

#include "KestEngine/Base/Misc/KestAttributeMap.h"
#include "KestGame/KestGameRegistration.h"
#include "KestGame/Manager/GameObjectSystem/GameObjectSystem.h"
#include "KestGame/Objects/Collectable/Collectable.h"
#include "KestGame/Objects/CollectableGenerator/CollectableGenerator.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "Support/KestGameObjectTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
/// Makes level objects as the World's game-object system would: by the game-object registry,
/// given their properties, bound by their type's manager and refreshed.
class GeneratorServices : public GameObjectServices
{
public:
    // The generator under test finds its world through this answer.
    World* FindWorldState() override { return m_World; }
    // No world means status 0. Otherwise a test picks the value through m_Status, which the
    // level-entry test sets to 0 before it builds its generator.
    int GetWorldStatus(World* world) override { return world ? m_Status : 0; }
    // The order matters: the object is made by type, given its properties, placed, loaded and then
    // refreshed, so the refresh sees the finished state. World and level are not used.
    GameObject* CreateLevelObject(World* world, const TypeId& type, Level* level, float x, float y,
                                  PropertyVisitor* properties) override
    {
        (void)world;
        (void)level;
        // An unregistered type such as "Nothing" gives null here, which is how a test gets a group
        // that has no items.
        KestNode* node = NodeTypeRegistry<GameObject>::Instance().Create("test", type, nullptr);
        if (!node)
            return nullptr;
        GameObject* object = static_cast<GameObject*>(node);
        // The strong reference is taken before anything else touches the object, so the raw
        // pointer returned below stays valid until m_Made is cleared in BeforeTearDown.
        m_Made.push_back(KestStrongRef<GameObject>(object));
        object->VisitProperties(properties);
        object->SetPosition(x, y, 0.0f);
        // The same path is loaded for every object, whatever definition its entry names, and the
        // answer is not checked. Tests that use this class must not draw conclusions from the
        // definition's contents.
        object->Load("Collectables/Coin.xml");
        static const TypeId kSender('t', 'e', 's', 't');
        static const TypeId kRefresh('r', 'e', 'f', 'r');
        object->HandleMessage(&kSender, &kRefresh);
        return object;
    }
    World* m_World = nullptr;
    int m_Status = 1;
    // Also serves as a count of what the generators asked for, for example 6 for two lists at
    // three markers.
    std::vector<KestStrongRef<GameObject>> m_Made;
};

/// A generator that keeps the countdown values it shows.
class RecordingGenerator : public CollectableGenerator
{
public:
    // m_Shown and m_ShownAt grow together, one element per call, so the same index gives a value
    // and the moment it was shown.
    std::vector<int> m_Shown;
    std::vector<float> m_ShownAt;
    // Moved only by the tests: Step adds to it, and a test may set it back to 0 to measure from a
    // chosen moment.
    float m_Elapsed = 0.0f;

protected:
    // Records first and then calls the base class, so the normal display still runs and the
    // recording does not change what is tested.
    void ShowCountdown(int seconds) override
    {
        m_Shown.push_back(seconds);
        m_ShownAt.push_back(m_Elapsed);
        CollectableGenerator::ShowCountdown(seconds);
    }
};

class CollectableGeneratorTest : public KestGameObjectFixture
{
protected:
    void AfterSetUp() override
    {
        // The base set-up has to come first, because the type registration, the service swap and
        // the file writing below build on it.
        KestGameObjectFixture::AfterSetUp();
        RegisterGameTypes();
        // These bytes only supply a non-null World address. No World is constructed in them, so
        // the services may compare the pointer or pass it on but must not read through it.
        alignas(16) static char s_World[16];
        m_Services.m_World = reinterpret_cast<World*>(s_World);
        // The former services are kept so that BeforeTearDown can put them back; m_Services is a
        // member of the fixture and must not stay installed after it.
        m_Previous = SetGameObjectServices(&m_Services);
        // Three markers, mk01 to mk03, stand at x = -20, 0 and 20. The group size of 3 and the
        // offsets expected in the tests below come from this graph.
        Write("Graphs/Generator.xml",
              "<KestXMLNodeFile Version=\"1\"><scnn Name=\"main\" numc=\"3\"><scnn Name=\"mk01\" posx=\"-20\"/>"
              "<scnn Name=\"mk02\" posx=\"0\"/><scnn Name=\"mk03\" posx=\"20\"/></scnn></KestXMLNodeFile>");
    }
    void BeforeTearDown() override
    {
        // The generators go first, while the collectables they show are still held by m_Made and
        // the services are still installed.
        m_Generators.clear();
        m_Services.m_Made.clear();
        SetGameObjectServices(m_Previous);
    }

    /// A generator of two lists (or the given list content) with the "Params" attributes.
    RecordingGenerator* MakeGenerator(const std::string& params, const std::string& lists = "")
    {
        // The number of generators made so far names the file, so two generators in one test read
        // G0.xml and G1.xml and do not overwrite each other's parameters.
        const std::string path = "Generators/G" + std::to_string(m_Generators.size()) + ".xml";
        const std::string entries =
            lists.empty() ? "<Collectable ClassName=\"Collectable\" Name=\"Gold\" DefinitionPath=\"C/Gold.xml\"/>"
                            "<Collectable ClassName=\"Collectable\" Name=\"Gem\" DefinitionPath=\"C/Gem.xml\"/>"
                          : lists;
        Write(path, "<Definition><ComponentInfo><Params SceneGraphPath=\"Graphs/Generator.xml\"/></ComponentInfo>"
                    "<CollectableGeneratorInfo><Params " +
                        params + "><CollectableList>" + entries +
                        "</CollectableList></Params></CollectableGeneratorInfo></Definition>");
        RecordingGenerator* generator = new RecordingGenerator();
        generator->m_bManaged = true;
        generator->m_bHeapOwned = true;
        m_Generators.push_back(KestStrongRef<CollectableGenerator>(generator));
        generator->SetPosition(100.0f, 200.0f, 0.0f);
        // A gtest ASSERT cannot be used in a function that returns a value, so a failed load is
        // reported here and the helper carries on.
        EXPECT_EQ(generator->Load(path.c_str()), 1);
        static const TypeId kSender('t', 'e', 's', 't');
        static const TypeId kRefresh('r', 'e', 'f', 'r');
        // The refresh comes before Play, so the groups have been built by the time Play decides
        // whether to show one.
        generator->HandleMessage(&kSender, &kRefresh);
        generator->Play();
        return generator;
    }

    /// How many collectables of the list are playing.
    static int PlayingIn(CollectableList* list)
    {
        // Places without a collectable count as not playing, so this can be used on a group whose
        // items could not be made.
        int playing = 0;
        for (size_t i = 0; i < list->GetItemCount(); ++i)
            playing += list->GetCollectable(i) && list->GetCollectable(i)->GetState() == kSceneNodePlaying ? 1 : 0;
        return playing;
    }

    // Every place must hold a collectable, as there is no null check. Only the flags are set here:
    // the generator notices at its next timer step, so tests call Step before they look at its
    // state.
    static void CollectAll(CollectableList* list)
    {
        for (size_t i = 0; i < list->GetItemCount(); ++i)
            list->GetCollectable(i)->SetCollected(true);
    }

    void Step(RecordingGenerator* generator, float seconds)
    {
        // The clock is moved before the timer runs, so a countdown value shown during the update
        // is stamped with the time at the end of the step.
        generator->m_Elapsed += seconds;
        // The timer belongs to the engine and not to the generator passed in, so time also passes
        // for any other generator that listens to it. Only m_Elapsed is kept per generator.
        m_Engine->GetTimer(3)->Update(seconds);
    }

    GeneratorServices m_Services;
    GameObjectServices* m_Previous = nullptr;
    std::vector<KestStrongRef<CollectableGenerator>> m_Generators;
};

TEST_F(CollectableGeneratorTest, EachMarkerGetsOneCollectableOfEveryList)
{
    RecordingGenerator* generator = MakeGenerator("AlwaysGenerateNew=\"true\"");
    ASSERT_EQ(generator->GetListCount(), 2u);
    // Two lists times three markers gives six objects. The hidden list's collectables are made up
    // front too, not when the list is first shown.
    EXPECT_EQ(m_Services.m_Made.size(), 6u);
    // The first group is chosen at random, so the test asks which list is current. With exactly
    // two lists, 1 minus that index is the other one.
    CollectableList* shown = generator->GetList(size_t(generator->GetCurrentList()));
    CollectableList* hidden = generator->GetList(size_t(1 - generator->GetCurrentList()));
    EXPECT_EQ(PlayingIn(shown), 3);
    EXPECT_EQ(PlayingIn(hidden), 0);
    // Shown at the generator, keeping the marker offsets.
    EXPECT_FLOAT_EQ(shown->GetCollectable(0)->GetPosition()[0], 100.0f);
    // Position and offset stay separate: the x position is the generator's 100, and the marker's
    // -20 is held in the offset, not added in.
    EXPECT_FLOAT_EQ(shown->GetCollectable(0)->GetOffset()[0], -20.0f);
    EXPECT_FLOAT_EQ(shown->GetCollectable(2)->GetOffset()[0], 20.0f);

    // AlwaysGenerateNew alternates the two lists.
    const int first = generator->GetCurrentList();
    generator->Generate();
    // With two lists each call must leave the current one, so the first call changes the index and
    // the second brings it back.
    EXPECT_NE(generator->GetCurrentList(), first);
    generator->Generate();
    EXPECT_EQ(generator->GetCurrentList(), first);
}

TEST_F(CollectableGeneratorTest, TheWaitShowsTheLastFiveSecondsAndRegenerates)
{
    RecordingGenerator* generator = MakeGenerator("ReGenerateTime=\"12.1\"");
    // All three items are collected at once, and the quarter-second step that follows lets the
    // generator see it, add 3 to its total and start to wait.
    CollectAll(generator->GetList(size_t(generator->GetCurrentList())));
    Step(generator, 0.25f);
    EXPECT_EQ(generator->GetGeneratorState(), CollectableGenerator::kWaiting);
    EXPECT_EQ(generator->GetCollectionTotal(), 3);
    // The clock restarts at the beginning of the wait, so the times in m_ShownAt are measured from
    // there and not from the creation of the generator.
    generator->m_Elapsed = 0.0f;
    // The 20 second bound only ends the loop if the generator never regenerates; the state check
    // further down then fails instead of the test hanging.
    while (generator->GetGeneratorState() == CollectableGenerator::kWaiting && generator->m_Elapsed < 20.0f)
        Step(generator, 0.25f);
    // A second spans four steps of 0.25, yet each number appears once, so ShowCountdown must be
    // called when the value changes and not at every step.
    EXPECT_EQ(generator->m_Shown, (std::vector<int>{5, 4, 3, 2, 1, 0}));
    // Guards the index 0 used on the next line, which would be out of range if nothing had been
    // shown.
    ASSERT_FALSE(generator->m_ShownAt.empty());
    // Time moves in quarters. At 7.00 seconds 5.1 of the 12.1 are left and nothing shows; at 7.25
    // there are 4.85 left and the 5 appears.
    EXPECT_NEAR(generator->m_ShownAt[0], 7.25f, 0.01f);  // hidden for the first 7 seconds
    EXPECT_EQ(generator->GetGeneratorState(), CollectableGenerator::kGenerated);
    EXPECT_EQ(PlayingIn(generator->GetList(size_t(generator->GetCurrentList()))), 3);
}

TEST_F(CollectableGeneratorTest, TheCollectionTotalStopsTheGenerator)
{
    RecordingGenerator* generator =
        MakeGenerator("ReGenerateTime=\"1\" DisplayTimer=\"false\" StopRegenerationAfterCollectionTotal=\"6\"");
    // Each round collects three items, so the total goes from 3 to 6. After the first round the
    // wait ends with a new group; after the second the limit of 6 has been reached.
    for (int group = 0; group < 2; ++group)
    {
        CollectAll(generator->GetList(size_t(generator->GetCurrentList())));
        Step(generator, 0.5f);  // collected: waiting
        // This holds in the second round too, when the total is already 6: the limit does not cut
        // in at the collection but when the wait runs out.
        EXPECT_EQ(generator->GetGeneratorState(), CollectableGenerator::kWaiting);
        Step(generator, 1.0f);  // the wait ends
    }
    EXPECT_EQ(generator->GetCollectionTotal(), 6);
    EXPECT_EQ(generator->GetGeneratorState(), CollectableGenerator::kStopped);
    // With DisplayTimer off ShowCountdown is not called at all, not even with a closing 0.
    EXPECT_TRUE(generator->m_Shown.empty());
    for (size_t i = 0; i < generator->GetListCount(); ++i)
        EXPECT_EQ(PlayingIn(generator->GetList(i)), 0);
}

TEST_F(CollectableGeneratorTest, AnUncollectedGroupIsWithdrawnAfterTheAutoTime)
{
    // Both generators live through the same ten seconds and differ only in AutoReGenerateTime,
    // where 0 means that a group is left standing.
    RecordingGenerator* withdrawing = MakeGenerator("AutoReGenerateTime=\"10\"");
    RecordingGenerator* keeping = MakeGenerator("AutoReGenerateTime=\"0\"");
    // One of three items is collected, so the group is not complete and the wait cannot have
    // started for that reason.
    withdrawing->GetList(size_t(withdrawing->GetCurrentList()))->GetCollectable(0)->SetCollected(true);
    // Nine steps of one second stay below the limit of 10. The single step after the loop reaches
    // it exactly, and that is enough for the withdrawal.
    for (int i = 0; i < 9; ++i)
        Step(withdrawing, 1.0f);
    EXPECT_EQ(withdrawing->GetGeneratorState(), CollectableGenerator::kGenerated);
    Step(withdrawing, 1.0f);
    EXPECT_EQ(withdrawing->GetGeneratorState(), CollectableGenerator::kWaiting);
    CollectableList* group = withdrawing->GetList(size_t(withdrawing->GetCurrentList()));
    EXPECT_EQ(PlayingIn(group), 0);
    // Item 0 was collected above, so a cleared flag shows that the withdrawal resets the items as
    // well as hiding them.
    EXPECT_FALSE(group->GetCollectable(0)->IsCollected());  // reset
    EXPECT_EQ(keeping->GetGeneratorState(), CollectableGenerator::kGenerated);
}

TEST_F(CollectableGeneratorTest, LevelEntryGeneratesOnlyWhenTheDefinitionAllows)
{
    // Has to be set before MakeGenerator, because that helper already calls Play and the status is
    // looked up there.
    m_Services.m_Status = 0;
    RecordingGenerator* generator = MakeGenerator("EnableCollectableOnLevelEnter=\"false\"");
    for (size_t i = 0; i < generator->GetListCount(); ++i)
        EXPECT_EQ(PlayingIn(generator->GetList(i)), 0);
    m_Services.m_Status = 1;
    // The switch is still false, but with status 1 this Play shows a group: the definition holds
    // back only the entry made while the status was 0.
    generator->Play();
    EXPECT_EQ(PlayingIn(generator->GetList(size_t(generator->GetCurrentList()))), 3);
}

TEST_F(CollectableGeneratorTest, GeneratorsWithoutGroupsOrItemsAreSafe)
{
    // No entries: no lists, nothing to watch.
    RecordingGenerator* empty = MakeGenerator("", "<Note/>");
    EXPECT_EQ(empty->GetListCount(), 0u);
    Step(empty, 1.0f);
    // With no lists there is no group that could count as collected, so the step leaves the state
    // alone and starts no wait.
    EXPECT_EQ(empty->GetGeneratorState(), CollectableGenerator::kGenerated);
    // A class the game-object system cannot make: an empty group, which counts as collected.
    RecordingGenerator* unknown = MakeGenerator(
        "ReGenerateTime=\"5\"", "<Collectable ClassName=\"Nothing\" Name=\"X\" DefinitionPath=\"C/X.xml\"/>");
    // The list exists although its item could not be made: lists follow the entries of the
    // definition, not the objects that came out of them.
    ASSERT_EQ(unknown->GetListCount(), 1u);
    EXPECT_EQ(unknown->GetList(0)->GetCollectable(0), nullptr);
    // One second is enough to notice the empty group and enter the wait, but not to finish the 5
    // second wait, so the state can still be seen.
    Step(unknown, 1.0f);
    EXPECT_EQ(unknown->GetGeneratorState(), CollectableGenerator::kWaiting);
}

TEST_F(CollectableGeneratorTest, ABankHasItsCountTextFromTheFirstRefreshAndCountsZero)
{
    Write("Banks/Bank.xml", "<Definition><CollectableBankInfo><Params CollectableClassName=\"Coin\"/>"
                            "</CollectableBankInfo></Definition>");
    KestStrongRef<CollectableBank> bank(new CollectableBank());
    bank->m_bManaged = true;
    bank->m_bHeapOwned = true;
    ASSERT_EQ(bank->Load("Banks/Bank.xml"), 1);
    static const TypeId kSender('t', 'e', 's', 't');
    static const TypeId kRefresh('r', 'e', 'f', 'r');
    // The count text is made by the refresh and not by Load, so it must be sent before
    // GetCountText is asked.
    bank->HandleMessage(&kSender, &kRefresh);
    ColourCycleBounceNode* text = bank->GetCountText();
    ASSERT_NE(text, nullptr);
    // The test graphics load no fonts: the bank keeps the node but does not show it.
    EXPECT_NE(text->GetState(), kSceneNodePlaying);
    bank->HandleMessage(&kSender, &kRefresh);
    // The same pointer after a second refresh means the node was reused; a text made anew each
    // time would leave the earlier one behind.
    EXPECT_EQ(bank->GetCountText(), text);  // made once
    bank->OnLevelEnter(nullptr, nullptr);
    EXPECT_EQ(bank->GetCount(), 0);
    // GetDefinition answers with a more general type, and the cast relies on the bank having
    // loaded its own kind of definition above.
    EXPECT_EQ(static_cast<CollectableBankInfo*>(bank->GetDefinition())->m_CollectableClassName.id,
              TypeName("Coin").id);
}
} // namespace

namespace
{
/// The game-object system of a level makes the generator's collectables, as the World's does.
class LevelSystemServices : public GeneratorServices
{
public:
    // Replaces the simple creation of the base class by the real system, so properties and
    // definition paths take effect. Nothing is added to m_Made here, and without a system the
    // answer is null.
    GameObject* CreateLevelObject(World* world, const TypeId& type, Level* level, float x, float y,
                                  PropertyVisitor* properties) override
    {
        (void)world;
        return m_System ? m_System->CreateGameObject(type, level, x, y, 0, 0, properties, false, true) : nullptr;
    }
    GameObjectSystem* m_System = nullptr;
};

TEST_F(CollectableGeneratorTest, MapObjectsOfTerrainGeneratorsAndCollectablesLoadThroughTheLevelsSystem)
{
    // The system and the services are locals of this test, so they may be installed only while it
    // runs; the last line of the test puts the fixture's services back.
    GameObjectSystem system;
    LevelSystemServices services;
    services.m_World = m_Services.m_World;
    services.m_System = &system;
    SetGameObjectServices(&services);
    // The definitions are written before any object is created, since each one is looked up by
    // path during creation.
    Write("Terrain/Box.xml", "<Definition/>");
    Write("Collectables/Gold.xml", "<Definition/>");
    Write("Generators/Map.xml",
          "<Definition><ComponentInfo><Params SceneGraphPath=\"Graphs/Generator.xml\"/></ComponentInfo>"
          "<CollectableGeneratorInfo><Params><CollectableList>"
          "<Collectable ClassName=\"Collectable\" Name=\"Gold\" DefinitionPath=\"Collectables/Gold.xml\"/>"
          "<Collectable ClassName=\"TransitionToHUDCollectable\" Name=\"Gem\" DefinitionPath=\"Collectables/Gold.xml\"/>"
          "</CollectableList></Params></CollectableGeneratorInfo></Definition>");

    AttributeMap box;
    SetAttribute(&box, KestStringRef("DefinitionPath"), "Terrain/Box.xml");
    SetAttribute(&box, KestStringRef("CollisionMesh"), "0,0 64,0 64,-32");
    AttributeReader boxReader(&box);
    // The level is null here; the box gets its place and size from the arguments and its mesh and
    // definition from the attribute reader.
    GameObject* terrain = system.CreateGameObject(TypeId('c', 'b', 'o', 'x'), nullptr, 10.0f, 20.0f, 64, 32,
                                                  &boxReader, false, false);
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(*terrain->GetType(), TypeId('c', 'b', 'o', 'x'));
    EXPECT_EQ(terrain->GetCategoryBits(), uint32_t(kCategoryTerrain));

    AttributeMap generator;
    SetAttribute(&generator, KestStringRef("DefinitionPath"), "Generators/Map.xml");
    AttributeReader generatorReader(&generator);
    // Created under the id of the long name but reporting 'cgen' as its type, so the system has to
    // accept a map's class name for a type that has a four-letter id.
    GameObject* made = system.CreateGameObject(TypeName("CollectableGenerator").id, nullptr, 100.0f, 200.0f, 0, 0,
                                               &generatorReader, false, false);
    ASSERT_NE(made, nullptr);
    // Must stop the test on a mismatch, because the static_cast that follows checks nothing
    // itself.
    ASSERT_EQ(*made->GetType(), TypeId('c', 'g', 'e', 'n'));
    CollectableGenerator* gen = static_cast<CollectableGenerator*>(made);
    ASSERT_EQ(gen->GetListCount(), 2u);
    for (size_t list = 0; list < 2; ++list)
    {
        // Three items per list, one for each marker of Graphs/Generator.xml, so six collectables
        // come from the system.
        ASSERT_EQ(gen->GetList(list)->GetItemCount(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NE(gen->GetList(list)->GetCollectable(i), nullptr) << list << " " << i;
    }
    // Lists keep the order of the definition's entries, so index 1 is the second entry, and its
    // items have that entry's class.
    EXPECT_EQ(*gen->GetList(1)->GetCollectable(0)->GetType(), TypeName("TransitionToHUDCollectable").id);
    // The item name comes from the entry's Name, "Gold", and not from its class, "Collectable".
    EXPECT_EQ(gen->GetList(0)->GetCollectable(0)->GetItemNameId().id, TypeName("Gold").id);
    // If an ASSERT above ends the test early this line is not reached, and BeforeTearDown installs
    // the earlier services instead.
    SetGameObjectServices(&m_Services);
}
} // namespace
