// The World's game object system: objects made by type id into the current layer, placed
// by layer offset, found by name and nearness, depth-sorted by their y, told "CheckPointSpawn"
// and cleared at level exit; check points stay out of runner levels.

#include "KestGame/Manager/GameObjectSystem/GameObjectSystem.h"
#include "KestGame/Manager/GameObjectSystem/ResourceManagerRegistry.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"

#include "KestEngine/Base/Misc/KestAttributeMap.h"
#include "KestGame/Objects/ResourceManagers/ObjectTypeRegistration.h"
#include "Support/KestGameObjectTestSupport.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{
/// A test type registered under the type name "CheckPoint".
class TestCheckPoint : public KestTestCrate
{
public:
    // The FourCC and the id of the type name are different ids for one class, so a test can ask
    // for it either way. The runner level test relies on the system telling the two apart.
    KEST_DECLARE_NODE_TYPE('t', 'c', 'p', 't')
    static const TypeName& GetStaticTypeName()
    {
        static const TypeName s_Name("CheckPoint");
        return s_Name;
    }
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
};

// Runs in the set-up of each test but registers once per process, because the registries outlive
// the fixture and a repeated registration would not return true.
void RegisterTestTypes()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    // Set before the registrations, so a failing one is reported by the first test that gets here
    // and is not tried again by the later ones.
    s_Done = true;
    // Another test of the run may have registered the crate already.
    if (!GetResourceManager(TypeId("tcrt")))
    {
        EXPECT_TRUE(RegisterManagedObjectType<KestTestCrate>());
    }
    // Needs no look-up first: the class lives in this file's unnamed namespace, so no other test
    // file can have registered it, and the flag above covers repeats.
    EXPECT_TRUE(RegisterManagedObjectType<TestCheckPoint>());
}

/// What the test's levels are: a level type for the level queries.
struct FakeLevel
{
    TypeId type;
    bool accepts;
};

// The Level pointer is really the address of a FakeLevel. This holds only while the level is
// handed on to these two queries, which cast it back, and is not used as a real Level on the way.
TypeId FakeLevelType(Level* level)
{
    return reinterpret_cast<FakeLevel*>(level)->type;
}

// Ignores type and properties, so the answer is the flag of the current case and a refusal can be
// traced to that flag alone.
bool FakeLevelAccepts(Level* level, const TypeId& type, PropertyVisitor* properties)
{
    (void)type;
    (void)properties;
    return reinterpret_cast<FakeLevel*>(level)->accepts;
}

const TypeId kCrate("tcrt");

class GameObjectSystemTest : public KestGameObjectFixture
{
protected:
    void AfterSetUp() override
    {
        KestGameObjectFixture::AfterSetUp();
        RegisterTestTypes();
        // The flag lets crates made from this file take part in DepthSort. The depth test uses
        // another definition path for the object that must stay out.
        WriteDefinition("Crate.xml", "SetZAndFixupSortPriorityBasedOnYPosEnabled=\"true\"");
        SetAttribute(&m_Attributes, KestStringRef("DefinitionPath"), "Crate.xml");
        m_System.reset(new GameObjectSystem());
    }
    // Drops the system during tear-down. Left to the member's destructor, it would go only after
    // TearDown had finished, when the fixture's own set-up has already been undone.
    void BeforeTearDown() override { m_System.reset(); }

    /// A crate from "Crate.xml" at (x, y) in the current layer, optionally named.
    KestTestCrate* Make(float x, float y, const char* name = nullptr, bool registerName = false)
    {
        // Works on a copy, so a name given to one crate does not stay in m_Attributes and turn up
        // on the next.
        AttributeMap map = m_Attributes;
        if (name)
            SetAttribute(&map, KestStringRef("Name"), name);
        AttributeReader reader(&map);
        // The size is fixed at 20 by 30. The last argument is false, so x and y are relative to
        // the layer's offset. registerName decides whether FindNamedObject can see the crate; a
        // name in the attributes is not enough.
        GameObject* object = m_System->CreateGameObject(kCrate, nullptr, x, y, 20, 30, &reader, registerName, false);
        // NodeCast passes null through and accepts only the exact type, so a failed creation comes
        // back as null and callers can assert on the result.
        return NodeCast<KestTestCrate>(object);
    }

    AttributeMap m_Attributes;
    std::unique_ptr<GameObjectSystem> m_System;
};

TEST_F(GameObjectSystemTest, CreatedObjectsArePlacedSizedRefreshedAndHungInTheCurrentLayer)
{
    // Layer 3 does not exist yet in the new system: making it current also creates it, and the
    // returned pointer is used below to check the parent and the child count.
    GameObjectLayer* layer = m_System->SetCurrentLayer(3);
    m_System->SetLayerOffset(3, 100.0f, 50.0f);  // no objects yet: only the offset changes
    KestTestCrate* crate = Make(10.0f, 20.0f, "Box1");
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(m_System->GetCurrentLayer(), 3);
    // The offset is added to the requested place: 10 + 100 = 110 and 20 + 50 = 70. The centre
    // follows the position.
    EXPECT_EQ(crate->GetPosition()[0], 110.0f);
    EXPECT_EQ(crate->GetPosition()[1], 70.0f);
    EXPECT_EQ(crate->GetCentreX(), 110.0f);
    EXPECT_EQ(crate->GetCentreY(), 70.0f);
    EXPECT_EQ(crate->GetDimensionsW(), 20);
    EXPECT_EQ(crate->GetDimensionsH(), 30);
    EXPECT_STREQ(crate->GetName().CStr(), "Box1");
    EXPECT_EQ(crate->Count(TypeId("refr")), 1);
    EXPECT_EQ(crate->GetHealth(), 100);  // refreshed: reset from the definition
    EXPECT_TRUE(crate->m_bManaged);
    EXPECT_TRUE(crate->m_bHeapOwned);
    EXPECT_EQ(crate->GetParent(), &layer->root);
    EXPECT_EQ(crate->GetStrongCount(), 2);  // the layer's list and the root's children
    EXPECT_EQ(m_System->FindNamedObject(TypeName("Box1")), nullptr);  // not registered by name
    ASSERT_NE(m_System->GetLoadTimers().Find("TestCrate"), nullptr);  // creation timed per type
    EXPECT_FALSE(m_System->GetLoadTimers().Find("TestCrate")->IsRunning());

    AttributeReader reader(&m_Attributes);
    // With the last argument true the position is absolute, so x stays 10 although the layer is
    // still offset by 100.
    GameObject* absolute = m_System->CreateGameObject(kCrate, nullptr, 10.0f, 20.0f, 1, 1, &reader, false, true);
    ASSERT_NE(absolute, nullptr);
    EXPECT_EQ(absolute->GetPosition()[0], 10.0f);

    // Without a manager or a creator nothing is made or listed.
    EXPECT_EQ(m_System->CreateGameObject(TypeId("zzzz"), nullptr, 0, 0, 1, 1, &reader, false, false), nullptr);
    // The two children are the crate and the absolute object; the failed creation has left nothing
    // behind in the layer.
    EXPECT_EQ(layer->root.GetChildCount(), 2);
}

TEST_F(GameObjectSystemTest, CheckPointsAreNotCreatedInRunnerLevels)
{
    // Must be set before the first creation with a level, since the levels below are FakeLevel
    // objects that only these functions can read.
    m_System->SetLevelQueries(GameObjectLevelQueries{&FakeLevelType, &FakeLevelAccepts});
    AttributeReader reader(&m_Attributes);
    // Two separate rules are crossed here. A check point asked for by its type name is refused in
    // both runner level types even where the level accepts it, and a level that does not accept an
    // object blocks it whatever the level type is.
    struct Case
    {
        const char* levelType;
        TypeId objectType;
        bool accepts;
        bool created;
    } cases[] = {
        {"RunnerGame", TypeName("CheckPoint").id, true, false},
        {"RunnerGameTutorial", TypeName("CheckPoint").id, true, false},
        {"RunnerGame", TypeId("tcpt"), true, true},  // by FourCC it is the test class, not 'cpoi'
        {"PlatformerGame", TypeName("CheckPoint").id, true, true},
        {"RunnerGame", kCrate, true, true},
        {"PlatformerGame", kCrate, false, false},  // the level refuses it
    };
    for (const Case& c : cases)
    {
        FakeLevel level = {TypeName(c.levelType).id, c.accepts};
        GameObject* object = m_System->CreateGameObject(c.objectType, reinterpret_cast<Level*>(&level), 0.0f, 0.0f, 1,
                                                        1, &reader, false, false);
        EXPECT_EQ(object != nullptr, c.created) << c.levelType;
    }
}

TEST_F(GameObjectSystemTest, SmallOffsetChangesMoveNothingLargerOnesMoveEveryObject)
{
    m_System->SetCurrentLayer(0);
    KestTestCrate* crate = Make(10.0f, 20.0f);
    ASSERT_NE(crate, nullptr);
    m_System->SetLayerOffset(0, 0.02f, 0.02f);  // squared length 0.0008
    EXPECT_EQ(crate->GetPosition()[0], 10.0f);
    // The stored offset is left alone too, so it still agrees with where the objects stand. The
    // next change is measured from 0, which is why x becomes 10 + 5 = 15 and not 15.02.
    EXPECT_EQ(m_System->FindLayer(0)->offset[0], 0.0f);

    m_System->SetLayerOffset(0, 5.0f, -2.0f);
    EXPECT_FLOAT_EQ(crate->GetPosition()[0], 15.0f);
    EXPECT_FLOAT_EQ(crate->GetPosition()[1], 18.0f);
    EXPECT_FLOAT_EQ(crate->GetCentreX(), 15.0f);
    EXPECT_FLOAT_EQ(crate->GetCentreY(), 18.0f);
    m_System->SetLayerOffset(9, 5.0f, 5.0f);  // a missing layer is not made
    EXPECT_EQ(m_System->FindLayer(9), nullptr);
}

TEST_F(GameObjectSystemTest, NamesFindTheLaterObjectAndRemovalErasesOnlyItsOwnEntry)
{
    KestTestCrate* first = Make(0.0f, 0.0f, "Gate", true);
    KestTestCrate* second = Make(5.0f, 0.0f, "Gate", true);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(m_System->FindNamedObject(TypeName("Gate")), second);

    // Taken before the removal, which drops the system's own references. Without it the crate
    // could be destroyed and the checks on first below would read freed memory.
    KestStrongRef<KestTestCrate> keepFirst(first);
    m_System->RemoveGameObject(first, 0);
    EXPECT_EQ(m_System->FindNamedObject(TypeName("Gate")), second);  // another object's entry stays
    EXPECT_EQ(first->GetParent(), nullptr);
    EXPECT_EQ(keepFirst->GetStrongCount(), 1);  // out of the layer's list and the scene

    m_System->RemoveGameObject(second, 0);
    // No reference to second was kept, so only the name look-up is checked here and the pointer is
    // not followed again.
    EXPECT_EQ(m_System->FindNamedObject(TypeName("Gate")), nullptr);
}

TEST_F(GameObjectSystemTest, DepthSortNumbersTheSortedPlayingObjectsByTheirY)
{
    int32_t minZ = 0;
    int32_t maxZ = 0;
    ASSERT_TRUE(GetLayerDepthRange(4, &minZ, &maxZ));
    // Made in the order 300, -50, 100, so numbering by creation order instead of by y would fail
    // the checks below.
    KestTestCrate* high = Make(0.0f, 300.0f);
    KestTestCrate* low = Make(0.0f, -50.0f);
    KestTestCrate* middle = Make(0.0f, 100.0f);
    KestTestCrate* paused = Make(0.0f, 0.0f);
    AttributeMap unsorted;
    SetAttribute(&unsorted, KestStringRef("DefinitionPath"), "Plain.xml");
    AttributeReader reader(&unsorted);
    GameObject* plain = m_System->CreateGameObject(kCrate, nullptr, 0.0f, 10.0f, 1, 1, &reader, false, false);
    ASSERT_NE(plain, nullptr);
    for (GameObject* object : {static_cast<GameObject*>(high), static_cast<GameObject*>(low),
                               static_cast<GameObject*>(middle), plain})
        object->Play();

    m_System->DepthSort();
    // Band 4 starts at 35000, so y -50 gets 35000, y 100 gets 35001 and y 300 gets 35002. The
    // paused crate at y 0 and the plain one at y 10 lie between the first two, so counting either
    // of them would push middle and high up.
    EXPECT_EQ(low->GetPosition()[2], float(minZ));
    EXPECT_EQ(middle->GetPosition()[2], float(minZ + 1));
    EXPECT_EQ(high->GetPosition()[2], float(minZ + 2));
    EXPECT_EQ(paused->GetPosition()[2], 0.0f);  // not playing
    EXPECT_EQ(plain->GetPosition()[2], 0.0f);   // its definition does not y-sort
}

TEST(GameObjectDepthTest, BandsAndTheCounterWrap)
{
    struct Band
    {
        int band;
        int32_t minZ;
        int32_t maxZ;
    } bands[] = {{0, 79000, 79999}, {1, 78000, 78999}, {2, 77000, 77999}, {3, 76000, 76999},
                 {4, 35000, 69999}, {5, 25000, 29999}, {6, 20000, 24999}};
    for (const Band& b : bands)
    {
        // Starts from -1, which is no band's limit, so a value the function failed to write would
        // show.
        int32_t minZ = -1;
        int32_t maxZ = -1;
        EXPECT_TRUE(GetLayerDepthRange(b.band, &minZ, &maxZ));
        EXPECT_EQ(minZ, b.minZ);
        EXPECT_EQ(maxZ, b.maxZ);
    }
    int32_t minZ = -1;
    int32_t maxZ = -1;
    EXPECT_FALSE(GetLayerDepthRange(7, &minZ, &maxZ));
    // An unknown band returns false and still overwrites the output with 0, so a caller has to
    // test the result and not the range.
    EXPECT_EQ(minZ, 0);
    EXPECT_FALSE(GetLayerDepthRange(-1, &minZ, &maxZ));

    // The upper limit is inclusive: 69998 steps to 69999, and only the step after that wraps to
    // 35000 instead of leaving the band.
    EXPECT_EQ(GameObjectSystem::NextDepth(35000, 35000, 69999), 35001);
    EXPECT_EQ(GameObjectSystem::NextDepth(69998, 35000, 69999), 69999);
    EXPECT_EQ(GameObjectSystem::NextDepth(69999, 35000, 69999), 35000);
}

TEST_F(GameObjectSystemTest, NearestSkipsDeadAndPausedObjects)
{
    // The two nearest crates are the ones that must be passed over: this one plays but has no
    // health, and the one at 2 is never played. The answer is therefore the third nearest.
    KestTestCrate* dead = Make(1.0f, 0.0f);
    KestTestCrate* paused = Make(2.0f, 0.0f);
    KestTestCrate* alive = Make(10.0f, 0.0f);
    KestTestCrate* far = Make(100.0f, 0.0f);
    dead->Play();
    dead->SetHealth(0);
    alive->Play();
    far->Play();
    (void)paused;
    // The limit is compared with the squared distance: alive gives 10 * 10 = 100, below 1000,
    // while far gives 10000 and is out of reach.
    EXPECT_EQ(m_System->FindNearestObject(Vector2(0.0f, 0.0f), 1000.0f), alive);
    EXPECT_EQ(m_System->FindNearestObject(Vector2(0.0f, 0.0f), 100.0f), nullptr);  // 10 squared is not below 100
    // Seen from x 90, far is 10 away (100) and alive is 80 away (6400), so only far is under the
    // limit.
    EXPECT_EQ(m_System->FindNearestObject(Vector2(90.0f, 0.0f), 1000.0f), far);
}

TEST_F(GameObjectSystemTest, AboveAndAheadPickByAngleAndDistanceOnTheirSide)
{
    KestTestCrate* steep = Make(1.0f, 10.0f);
    KestTestCrate* flat = Make(10.0f, 1.0f);
    KestTestCrate* left = Make(-1.0f, 10.0f);
    for (KestTestCrate* c : {steep, flat, left})
        c->Play();
    // Steep and flat are equally far from the origin (squared distance 101), so the angle decides:
    // steep rises about 84 degrees from the x axis, flat about 6. The third argument picks the
    // side, 0 for larger x and 1 for smaller.
    EXPECT_EQ(m_System->FindObjectAbove(Vector2(0, 0), Vector2(1, 0), 0, nullptr), steep);
    EXPECT_EQ(m_System->FindObjectAbove(Vector2(0, 0), Vector2(1, 0), 1, nullptr), left);
    std::vector<GameObject*> exclusions = {steep};
    EXPECT_EQ(m_System->FindObjectAbove(Vector2(0, 0), Vector2(1, 0), 0, &exclusions), flat);

    // Ahead along +x from the origin, right of x = 0: the nearest one is the steep one.
    EXPECT_EQ(m_System->FindObjectAhead(Vector2(0, 0), 0, Vector2(0, 0), Vector2(1, 0), false, nullptr), steep);
    // Along -y nothing with y >= 0 lies ahead.
    EXPECT_EQ(m_System->FindObjectAhead(Vector2(0, 0), 0, Vector2(0, 0), Vector2(0, -1), false, nullptr), nullptr);
    EXPECT_EQ(m_System->FindObjectAhead(Vector2(0, 0), 1, Vector2(0, 0), Vector2(0, 1), false, nullptr), left);
}

TEST_F(GameObjectSystemTest, DisabledLayersArePausedAndSkippedByQueriesAndCheckPointSpawn)
{
    m_System->SetCurrentLayer(1);
    // Stands exactly at the query point used below, so it would win the search if its layer were
    // not skipped.
    KestTestCrate* hidden = Make(0.0f, 0.0f);
    m_System->SetCurrentLayer(2);
    KestTestCrate* shown = Make(50.0f, 0.0f);
    hidden->Play();
    shown->Play();
    m_System->DisableLayer(1);
    EXPECT_EQ(hidden->GetState(), kSceneNodePaused);
    hidden->Play();  // even playing, a disabled layer's object is no answer
    EXPECT_EQ(m_System->FindNearestObject(Vector2(0.0f, 0.0f), 1.0e6f), shown);

    TypeName spawn("CheckPointSpawn");
    EXPECT_EQ(m_System->HandleMessage(&spawn.id, &spawn.id), 0);
    EXPECT_EQ(hidden->Count(spawn.id), 0);
    // An assertion that stops the test, because back() on an empty list of senders would be
    // undefined.
    ASSERT_EQ(shown->Count(spawn.id), 1);
    // The message went in with its own id as the sender, but arrives with the system's: the system
    // passes it on in its own name.
    EXPECT_EQ(shown->m_Senders.back(), TypeName("GameObjectSystem").id);
}

TEST_F(GameObjectSystemTest, LevelEnterReachesLayersZeroAndTopAndExitClearsEverything)
{
    std::vector<ProfileSection*> profiles;
    m_System->OnLevelCreate(&profiles);
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[0]->m_Name, "GetSortedGameObjs");
    EXPECT_EQ(profiles[1]->m_Name, "DepthSortGameObjs");

    m_System->SetCurrentLayer(0);
    // Held by strong references so the crates can still be inspected after OnLevelExit has let go
    // of them.
    KestStrongRef<KestTestCrate> ground(Make(0.0f, 0.0f, "Ground", true));
    m_System->SetCurrentLayer(INT_MAX);
    KestStrongRef<KestTestCrate> top(Make(0.0f, 0.0f));
    m_System->SetCurrentLayer(5);
    KestStrongRef<KestTestCrate> other(Make(0.0f, 0.0f));
    // Layer 5 is the current layer at this point and still is not started, so being current does
    // not count; layers 0 and INT_MAX are the ones played.
    m_System->EnterLevel(nullptr, nullptr);
    EXPECT_EQ(ground->GetState(), kSceneNodePlaying);
    EXPECT_EQ(top->GetState(), kSceneNodePlaying);
    EXPECT_NE(other->GetState(), kSceneNodePlaying);

    m_System->OnLevelExit(&profiles);
    EXPECT_TRUE(profiles.empty());
    EXPECT_TRUE(m_System->GetLayers().empty());
    EXPECT_EQ(m_System->FindNamedObject(TypeName("Ground")), nullptr);
    EXPECT_EQ(m_System->GetCurrentLayer(), 5);  // the current layer id stays
    EXPECT_EQ(ground->GetParent(), nullptr);
    EXPECT_EQ(ground->GetStrongCount(), 1);  // only the test holds it now
}
} // namespace

namespace
{

TEST_F(GameObjectSystemTest, LevelCharacterDefinitionsAreExactlyTheCollectedSet)
{
    // No spawn point or treasure chest names a character yet: the level needs none, and the
    // game's catalogue unloads every definition it had loaded.
    Write("Character/Hero/Definition.xml", "<Definition><Params/></Definition>");
    Write("Character/Hero/Behaviours.xml", "<Behaviours/>");
    // The system is never given this game, yet unloads its definitions below, so it finds the game
    // by itself. The game has to be alive when LoadCharacterDefinitions runs.
    cGameBase game;
    CharacterDefinition* hero = game.GetCharacterResourceManager().AddDefinition("Hero", "Character/Hero/", "Hero");
    ASSERT_NE(nullptr, hero);
    hero->LoadResources();
    // Without this check the final one would also pass for a definition that had never been
    // loaded.
    ASSERT_TRUE(hero->AreResourcesLoaded());
    m_System->LoadCharacterDefinitions(TypeId('s', 'p', 'o', 'i'));
    EXPECT_FALSE(hero->AreResourcesLoaded());
}

} // namespace
