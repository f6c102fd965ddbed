// The live-character manager: creation and its refusals, removal (queued, parented, all),
// the active counts, the touch arbitration, the nearest-target queries, the swipe-jump
// reference and the memory count of its resource class.

#include "KestGame/Manager/GameCharacterMgr/GameCharacterMgr.h"

#include "KestGame/KestGameRegistration.h"
#include "KestGame/Manager/CharacterResourceManager/CharacterResourceManager.h"
#include "KestGame/Manager/Game/GameSettings.h"
#include "KestGame/Manager/Game/cGameBase.h"
#include "KestGame/Objects/Behaviour/Behaviour.h"
#include "KestGame/Objects/CharacterDefinition/CharacterDefinition.h"
#include "KestGame/Objects/GameCharacter/GameCharacter.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/ResourceManagers/ObjectTypeRegistration.h"
#include "KestGame/Objects/SpawnPoint/SpawnPoint.h"

#include "Support/KestGameObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

/// A behaviour that answers IsIdle / BlocksFiring as told.
class MgrTestBehaviour : public behaviour
{
public:
    // The two answers below come from plain flags, so a test decides them instead of any real
    // behaviour logic. Both start false: a character that carries this behaviour is busy and may
    // be targeted until a test says otherwise.
    KEST_DECLARE_BEHAVIOUR(MgrTestBehaviour, "MgrTest")
    bool IsIdle() const override { return m_bIdle; }
    bool BlocksFiring() const override { return m_bBlocks; }
    bool m_bIdle = false;
    bool m_bBlocks = false;
};

/// A character the tests switch on directly (no body, no behaviour set).
class MgrTestCharacter : public GameCharacter
{
public:
    // The name equals the definition name that the tests create from. The manager picks the class
    // registered under the definition's name, so a change here must go together with the names
    // passed to AddDefinition and CreateCharacter.
    static const TypeName& GetStaticTypeName()
    {
        static const TypeName s_Name("MgrTestHero");
        return s_Name;
    }
    const TypeName& GetTypeNameId() const override { return GetStaticTypeName(); }
    // m_CurrentBehaviour may point at the member m_Behaviour. Members are destroyed before the
    // base class destructor runs, so the pointer is cleared here, while its target still exists,
    // and GameCharacter's destructor finds null.
    ~MgrTestCharacter() override { m_CurrentBehaviour = nullptr; }

    // There is no physics body behind this character, so a flag stands for it. It starts true
    // because the nearest-target query passes over characters whose body is inactive.
    int IsBodyActive() override { return m_bBody ? 1 : 0; }
    /// Alive, active, touch enabled, at (x, y).
    void Enable(bool player, float x, float y)
    {
        m_bTouchEnabled = true;
        m_LifeState = kLifeAlive;
        SetHealth(10);
        // The side is set before SetActive, so the manager is told of the activation when the
        // character already counts as player or non-player.
        SetPlayer(player);
        SetActive(true);
        SetPosition(x, y);
    }
    void SetIdle(bool idle)
    {
        m_Behaviour.m_bIdle = idle;
        // The character borrows its own member here and nothing is allocated, which is why the
        // destructor has to clear the pointer again.
        m_CurrentBehaviour = &m_Behaviour;
    }
    void BlockFiring()
    {
        // m_bIdle is left as it was, so a character that blocks firing still counts as busy unless
        // SetIdle said otherwise.
        m_Behaviour.m_bBlocks = true;
        m_CurrentBehaviour = &m_Behaviour;
    }
    bool m_bBody = true;
    MgrTestBehaviour m_Behaviour;
};

/// Services that lead characters to the manager under test.
class MgrServices : public GameObjectServices
{
public:
    // The result is not a World: it is this object's address under another type, good for a null
    // check and nothing else. Calling a member through it would be undefined. It turns null
    // together with m_Manager, so a world seems to exist exactly while a manager is set.
    World* FindWorldState() override { return m_Manager ? reinterpret_cast<World*>(this) : nullptr; }
    GameCharacterMgr* GetCharacterMgr() override { return m_Manager; }
    // A test may set this to null for a moment to keep a character's change from reaching the
    // manager, and must then put it back.
    GameCharacterMgr* m_Manager = nullptr;
};

/// The manager with scripted gestures, the touch always allowed and a named player.
class ScriptedMgr : public GameCharacterMgr
{
public:
    // The keys are raw addresses and hold nothing alive. Entries of destroyed characters have to
    // be cleared before new ones are made, because a new character may get the same address and
    // inherit an old gesture.
    std::map<const GameCharacter*, int> m_Gestures;
    TypeName m_PlayerName;

protected:
    // With this always true, the level passed to Update is what switches the dispatch on or off in
    // these tests.
    bool IsTouchDispatchAllowed() const override { return true; }
    int ReadGesture(GameCharacter* character, GestureHandler*, int) override
    {
        // A character without an entry reads as None, so a test scripts just the characters that
        // matter to it. The handler and the number passed in play no part.
        auto found = m_Gestures.find(character);
        return found != m_Gestures.end() ? found->second : GestureHandler::None;
    }
    bool GetPlayerCharacterName(TypeName* out) const override
    {
        *out = m_PlayerName;
        // A name is reported even when the test has set none; the default TypeName goes out then.
        return true;
    }
};

// A state that does nothing but carry a name, so a test can put the game into a state of that name
// without running the real one.
class TestStateOfName : public GameState
{
public:
    explicit TestStateOfName(const char* name) : GameState(name) {}
    void OnLastStrongRelease() override {}
    int Update() override { return 1; }
};

// Gives a non-null Level pointer for code that asks whether there is a level. It points at an int,
// so nothing may be read or called through it.
Level* AnyLevel()
{
    static int s_Token;
    return reinterpret_cast<Level*>(&s_Token);
}

class GameCharacterMgrTest : public KestGameObjectFixture
{
protected:
    void AfterSetUp() override
    {
        KestGameObjectFixture::AfterSetUp();
        RegisterGameTypes();
        // gtest builds a new fixture object for every test, while this flag lives as long as the
        // process. The test class is therefore registered once, however many tests run.
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            RegisterNodeType<MgrTestCharacter, GameObject>(MgrTestCharacter::GetStaticTypeName().id);
        }
        m_Game.reset(new cGameBase());
        // The replaced services are kept and put back in BeforeTearDown, because m_Services dies
        // with this fixture and must not stay installed.
        m_Previous = SetGameObjectServices(&m_Services);
        m_Services.m_Manager = &m_Manager;
    }
    void BeforeTearDown() override
    {
        // The order matters. Characters point to definitions in the game's catalogue, so they go
        // while the game still exists, and while the services still lead them to this manager.
        // After that the old services return and the game is released.
        m_Manager.RemoveAllCharacters();
        SetGameObjectServices(m_Previous);
        m_Game.reset();
    }

    /// A catalogue entry of the name (its folder written), loaded when asked.
    CharacterDefinition* AddDefinition(const char* name, bool load, const char* classType = nullptr)
    {
        const std::string dir = std::string("Character/") + name + "/";
        // With a null classType the Params element has no attribute, and the class then follows
        // from the definition's name. For "MgrTestHero" the file is
        // Character/MgrTestHero/Definition.xml.
        Write(dir + "Definition.xml", std::string("<Definition><Params ") +
                                          (classType ? std::string("ClassType=\"") + classType + "\"" : "") +
                                          "/></Definition>");
        Write(dir + "Behaviours.xml", "<Behaviours/>");
        CharacterDefinition* definition =
            m_Game->GetCharacterResourceManager().AddDefinition(name, dir.c_str(), name);
        // An entry that is added but not loaded is a case of its own: the catalogue knows the
        // name, yet CreateCharacter refuses it.
        if (definition && load)
            definition->LoadResources();
        return definition;
    }

    // Creates a hero through the manager and switches it on. The definition must have been loaded
    // first, or creation returns null. The cast holds because the name "MgrTestHero" is registered
    // for MgrTestCharacter. The returned pointer is no hold: unless someone takes a strong
    // reference, the character dies when the manager removes it.
    MgrTestCharacter* Make(const char* instance, bool player, float x, float y)
    {
        GameCharacter* character =
            m_Manager.CreateCharacter(TypeName("MgrTestHero"), TypeName(instance), x, y, 0.0f, player, 1, 0, 0, nullptr);
        EXPECT_NE(nullptr, character);
        MgrTestCharacter* test = static_cast<MgrTestCharacter*>(character);
        test->Enable(player, x, y);
        return test;
    }

    void PrepareHeroes()
    {
        // A fatal assertion ends just this helper, not the test that called it.
        ASSERT_NE(nullptr, AddDefinition("MgrTestHero", true));
    }

    std::unique_ptr<cGameBase> m_Game;
    MgrServices m_Services;
    GameObjectServices* m_Previous = nullptr;
    ScriptedMgr m_Manager;
};

TEST_F(GameCharacterMgrTest, CreationRefusalsAndClassChoice)
{
    SpawnPoint* point = new SpawnPoint();
    // Both flags are set before the first strong reference is taken. The holder then keeps the
    // point alive through the last creation calls of the test.
    point->m_bManaged = true;
    point->m_bHeapOwned = true;
    KestStrongRef<SpawnPoint> spawnPointHolder(point);
    SpawnPoint* spawnPoint = spawnPointHolder.Get();
    AddDefinition("MgrTestHero", true);
    AddDefinition("Unloaded", false);
    AddDefinition("Plain", true);  // no class of its name: the player character type

    // Two different refusals: the first name has no catalogue entry at all, the second has one
    // whose resources were never loaded.
    EXPECT_EQ(nullptr, m_Manager.CreateCharacter(TypeName("Missing"), TypeName("a"), 0, 0, 0, false, 1, 0, 0, nullptr));
    EXPECT_EQ(nullptr, m_Manager.CreateCharacter(TypeName("Unloaded"), TypeName("a"), 0, 0, 0, false, 1, 0, 0, nullptr));

    GameCharacter* hero = m_Manager.CreateCharacter(TypeName("MgrTestHero"), TypeName("Hero"), 5, 6, 0, true, 1, 0, 0,
                                                    nullptr);
    ASSERT_NE(nullptr, hero);
    EXPECT_EQ(MgrTestCharacter::GetStaticTypeName().id, hero->GetTypeNameId().id);
    EXPECT_EQ(m_Game->GetCharacterResourceManager().FindDefinition(TypeName("MgrTestHero")),
              hero->GetCharacterDefinition());
    // The gesture handler comes with the creation; the test has not asked for one. The touch
    // arbitration test relies on this when it places the handlers' start positions.
    EXPECT_NE(nullptr, m_Manager.GetGestureHandler(hero));

    GameCharacter* plain =
        m_Manager.CreateCharacter(TypeName("Plain"), TypeName("P"), 0, 0, 0, false, 1, 0, 0, nullptr);
    ASSERT_NE(nullptr, plain);
    // No class is registered as "Plain", so the character is a GameCharacter itself and not a
    // derived class.
    EXPECT_EQ(GameCharacter::GetStaticTypeName().id, plain->GetTypeNameId().id);
    // Just the two successful creations are listed; a refused one leaves no entry behind.
    EXPECT_EQ(2u, m_Manager.GetCharacters().size());

    // The character test screen keeps spawn points from creating; direct creation still works.
    m_Game->PushState(new TestStateOfName("CharacterTestState"), 7);
    // This call and the next differ in the instance name and the spawn point. With the same state
    // on the stack, the spawn point alone decides between refusal and success.
    EXPECT_EQ(nullptr,
              m_Manager.CreateCharacter(TypeName("MgrTestHero"), TypeName("S"), 0, 0, 0, false, 1, 0, 0, spawnPoint));
    EXPECT_NE(nullptr,
              m_Manager.CreateCharacter(TypeName("MgrTestHero"), TypeName("T"), 0, 0, 0, false, 1, 0, 0, nullptr));
}

// Removal is seen through weak references, which turn null when the object dies and do not keep it
// alive themselves. The manager gives up its own hold exactly once, and the object goes when no
// other hold is left.
TEST_F(GameCharacterMgrTest, RemovalDestroysOnceAndReleasesCharactersOthersStillHold)
{
    PrepareHeroes();
    MgrTestCharacter* twice = Make("Twice", false, 0, 0);
    MgrTestCharacter* parented = Make("Parented", false, 0, 0);
    KestWeakRef<GameCharacter> twiceRef(twice);
    KestWeakRef<GameCharacter> parentedRef(parented);
    KestSceneNode layer;
    parented->SetParent(&layer);
    KestStrongRef<GameCharacter> holder(parented);  // someone else keeps the parented one

    // The same character is queued twice on purpose. Both requests are still pending when Update
    // works through the queue, and a second release would touch an object that is already gone.
    m_Manager.QueueRemoval(twice);
    m_Manager.QueueRemoval(twice);
    m_Manager.QueueRemoval(parented);
    m_Manager.Update(nullptr, nullptr, 0.0f);
    EXPECT_EQ(nullptr, twiceRef.Get());
    EXPECT_EQ(parented, parentedRef.Get());  // detached, still held
    EXPECT_EQ(nullptr, parented->GetParent());
    EXPECT_EQ(0u, layer.GetChildCount());
    EXPECT_TRUE(m_Manager.GetCharacters().empty());
    EXPECT_EQ(0u, m_Manager.GetPendingRemovalCount());
    // The holder was the last one after the manager let go, so the parented character dies here
    // and not during Update.
    holder.Reset();
    EXPECT_EQ(nullptr, parentedRef.Get());

    // Without a parent the same holds: a character someone else keeps outlives its removal,
    // queued or with everything, and goes with the last hold.
    for (const bool all : {false, true})
    {
        MgrTestCharacter* loose = Make("Loose", false, 0, 0);
        // Guards the setup: with a parent this loop would repeat the case above instead of testing
        // the path without one.
        ASSERT_EQ(nullptr, loose->GetParent());
        KestWeakRef<GameCharacter> looseRef(loose);
        KestStrongRef<GameCharacter> keeper(loose);
        if (all)
            m_Manager.RemoveAllCharacters();
        else
        {
            m_Manager.QueueRemoval(loose);
            m_Manager.Update(nullptr, nullptr, 0.0f);
        }
        EXPECT_TRUE(m_Manager.GetCharacters().empty()) << all;
        EXPECT_EQ(loose, looseRef.Get()) << all;
        // One means that just the keeper is left. Two would mean that the manager kept its hold,
        // and less than one that it released more than its own.
        EXPECT_EQ(1, loose->GetStrongCount()) << all;
        keeper.Reset();
        EXPECT_EQ(nullptr, looseRef.Get()) << all;
    }

    // Removing everything also forgets what was queued: nothing queued may be destroyed later.
    MgrTestCharacter* queued = Make("Queued", false, 0, 0);
    m_Manager.QueueRemoval(queued);
    m_Manager.RemoveAllCharacters();
    EXPECT_EQ(0u, m_Manager.GetPendingRemovalCount());
    EXPECT_EQ(0, m_Manager.GetNumActiveCharacters(false));
    // The new character may be placed where the destroyed one was. A stale pointer left in the
    // queue could then match it, and the Update below would remove it, giving a size of 0 instead
    // of 1.
    Make("Next", false, 0, 0);
    m_Manager.Update(nullptr, nullptr, 0.0f);
    EXPECT_EQ(1u, m_Manager.GetCharacters().size());
}

// The manager keeps totals per side and separate counts per definition. They are changed by
// notifications from the characters, not recounted, so a missed or repeated notification shows in
// them.
TEST_F(GameCharacterMgrTest, ActiveCountsFollowTheCharacters)
{
    PrepareHeroes();
    MgrTestCharacter* player = Make("Player", true, 0, 0);
    MgrTestCharacter* enemy = Make("Enemy", false, 0, 0);
    EXPECT_EQ(1, m_Manager.GetActivePlayers());
    EXPECT_EQ(1, m_Manager.GetActiveNonPlayers());
    EXPECT_EQ(2, m_Manager.GetNumActiveCharacters(false));
    EXPECT_EQ(1, m_Manager.GetNumActiveCharacters(true));
    EXPECT_EQ(2, m_Manager.GetNumActiveOfDefinition(TypeName("MgrTestHero")));
    EXPECT_EQ(0, m_Manager.GetNumActiveOfDefinition(TypeName("NeverSeen")));

    enemy->SetPlayer(true);  // moves one count, the per-definition maps stay
    EXPECT_EQ(2, m_Manager.GetActivePlayers());
    EXPECT_EQ(0, m_Manager.GetActiveNonPlayers());
    enemy->SetPlayer(false);

    // A deactivation whose per-definition key is missing lowers only the total.
    m_Services.m_Manager = nullptr;
    // With no manager in the services the notification goes nowhere: the player is inactive, but
    // the counts still include it. The next call delivers the notification by hand.
    player->SetActive(false);  // unseen by the manager
    m_Services.m_Manager = &m_Manager;
    // The players' total falls from 1 to 0 and the definition's count from 2 to 1, which leaves
    // the enemy.
    m_Manager.OnCharacterActiveChanged(player);
    EXPECT_EQ(0, m_Manager.GetActivePlayers());
    EXPECT_EQ(1, m_Manager.GetNumActiveOfDefinition(TypeName("MgrTestHero")));
    m_Manager.OnCharacterActiveChanged(player);  // the key is gone now
    // The repeated notification lowers the total from 0 to -1, as it is not clamped at zero. The
    // definition's count stays at 1 because its key for the player side is already gone.
    EXPECT_EQ(-1, m_Manager.GetActivePlayers());
    EXPECT_EQ(1, m_Manager.GetNumActiveOfDefinition(TypeName("MgrTestHero")));

    std::vector<GameCharacter*> active;
    // The lookups go by the state of the characters and not by the counts: the players' total is
    // -1 here, yet the one active character is found correctly.
    m_Manager.CollectActiveCharacters(active, false);
    ASSERT_EQ(1u, active.size());
    EXPECT_EQ(enemy, active[0]);
    EXPECT_EQ(player, m_Manager.FindInactiveCharacter(TypeName("Player")));
    // The flag limits the search to active characters, so the player that FindInactiveCharacter
    // has just found is not returned.
    EXPECT_EQ(nullptr, m_Manager.FindCharacter(TypeName("Player"), true));
    m_Manager.m_PlayerName = TypeName("Player");
    // The player is looked up by the name the game reports, and is found although it is inactive.
    EXPECT_EQ(player, m_Manager.FindPlayerCharacter());
}

TEST_F(GameCharacterMgrTest, APlayerRemovedFromPlayLeavesTheRecordOfItsShotsUntilTheLevelsCharactersGo)
{
    PrepareHeroes();
    m_Manager.m_PlayerName = TypeName("Player");
    MgrTestCharacter* player = Make("Player", true, 0, 0);
    MgrTestCharacter* enemy = Make("Enemy", false, 0, 0);
    // With no shots recorded the accuracy is 0, not the result of a division by zero.
    EXPECT_EQ(0.0f, m_Manager.GetPlayerAccuracy());
    for (int i = 0; i < 3; ++i)
        player->RecordHit();
    player->RecordMiss();
    // Three hits and one miss give 3 / 4 = 0.75.
    EXPECT_FLOAT_EQ(0.75f, m_Manager.GetPlayerAccuracy());
    // Another character going leaves nothing; the player going (killed) leaves its record.
    enemy->RecordHit();
    // The enemy's one hit would show if its record were taken over: 1 / 1 = 1.0 on its own, or 4 /
    // 5 = 0.8 added to the player's.
    m_Manager.QueueRemoval(enemy);
    m_Manager.Update(nullptr, nullptr, 0.0f);
    EXPECT_FLOAT_EQ(0.75f, m_Manager.GetPlayerAccuracy());
    m_Manager.QueueRemoval(player);
    m_Manager.Update(nullptr, nullptr, 0.0f);
    // No player is left to ask, so the 0.75 below can come only from what the manager kept when it
    // removed the character.
    EXPECT_EQ(nullptr, m_Manager.FindPlayerCharacter());
    EXPECT_FLOAT_EQ(0.75f, m_Manager.GetPlayerAccuracy());
    // The level's characters go: so does the record.
    m_Manager.RemoveAllCharacters();
    EXPECT_EQ(0.0f, m_Manager.GetPlayerAccuracy());
}

/// One arbitration case: per character (player, idle, gesture, squared distance to start).
struct ArbitrationCase
{
    const char* name;
    struct Entry
    {
        bool idle;
        int gesture;
        float distance;  // the handler's start lies this far right of the character
        // The gesture code the character must hold after Update; None means that it lost the
        // touch.
        int expected;
    };
    std::vector<Entry> entries;
};

// Several characters may read a gesture from the same touch, and the manager decides who keeps it.
// Each case builds fresh characters, scripts what they read, runs one Update and compares the
// gesture codes that come out.
TEST_F(GameCharacterMgrTest, TouchArbitration)
{
    PrepareHeroes();
    const int N = GestureHandler::None;
    const int Up = GestureHandler::SwipeUp;
    const int Side = GestureHandler::SwipeSideways;
    // In the first case the busy character wins at distance 5 although the idle one is at 1, so
    // idleness counts before distance. In the third, both idle ones drop out at 1 and 2, and of
    // the busy ones at 3 and 4 the nearer wins. In the fourth, the character that reads None is no
    // rival, so the idle one keeps its gesture even at 9.
    const ArbitrationCase cases[] = {
        {"idle one loses to the busy one", {{true, Up, 1, N}, {false, Up, 5, Up}}},
        {"all idle: only the nearest keeps it", {{true, Side, 3, N}, {true, Side, 1, Side}}},
        {"two idle dropped, the nearer of the rest only", {{true, Up, 1, N}, {true, Up, 2, N}, {false, Side, 3, Side},
                                                          {false, Side, 4, N}}},
        {"a single candidate keeps its gesture", {{false, N, 1, N}, {true, Side, 9, Side}}},
        {"nearest sideways, none idle: everyone keeps", {{false, Side, 1, Side}, {false, Up, 2, Up}}},
    };
    for (const ArbitrationCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The characters go before the script is cleared and new ones are made, so no case sees
        // the gestures, handlers or characters of the one before.
        m_Manager.RemoveAllCharacters();
        m_Manager.m_Gestures.clear();
        std::vector<MgrTestCharacter*> characters;
        for (size_t i = 0; i < c.entries.size(); ++i)
        {
            MgrTestCharacter* character = Make(("C" + std::to_string(i)).c_str(), true, 100.0f * float(i), 0.0f);
            character->SetIdle(c.entries[i].idle);
            m_Manager.m_Gestures[character] = c.entries[i].gesture;
            GestureHandler* handler = m_Manager.GetGestureHandler(character);
            // The start is placed relative to the character itself. For entry 1 with distance 5
            // the character stands at x = 100 and the start at x = 105, which is 25 when squared.
            handler->StartPosition = Vector2(100.0f * float(i) + c.entries[i].distance, 0.0f);
            characters.push_back(character);
        }
        m_Manager.Update(nullptr, AnyLevel(), 0.0f);
        for (size_t i = 0; i < characters.size(); ++i)
            EXPECT_EQ(c.entries[i].expected, characters[i]->GetGestureCode()) << "character " << i;
    }

    // Without a level there is no dispatch at all.
    m_Manager.RemoveAllCharacters();
    MgrTestCharacter* alone = Make("Alone", true, 0, 0);
    m_Manager.m_Gestures[alone] = Up;
    // The code is set to None beforehand, so the scripted swipe would show up if Update handed it
    // out.
    alone->SetGestureCode(N);
    m_Manager.Update(nullptr, nullptr, 0.0f);
    EXPECT_EQ(N, alone->GetGestureCode());
}

// The limits are squared distances: a stands 30 away and counts as 900, far stands 100 away and
// counts as 10000. The seeker stands on the origin itself, so it is put in the exclusion list to
// keep it from being its own nearest target.
TEST_F(GameCharacterMgrTest, NearestQueries)
{
    PrepareHeroes();
    MgrTestCharacter* seeker = Make("Seeker", true, 0, 0);
    MgrTestCharacter* a = Make("A", false, 30, 0);     // 900 away
    MgrTestCharacter* tie = Make("Tie", false, -30, 0);  // the same distance, met later
    MgrTestCharacter* far = Make("Far", false, 0, 100);
    const std::vector<GameCharacter*> none;
    const Vector2 origin(0.0f, 0.0f);

    // Without a seeker there is no answer, however large the limit.
    EXPECT_EQ(nullptr, m_Manager.FindNearestCharacter(origin, 1e9f, nullptr, none));
    // Here a stands exactly on the origin of the search, at distance 0. The comparison with the
    // limit is strict, so a limit of 0 finds nothing.
    EXPECT_EQ(nullptr, m_Manager.FindNearestCharacter(Vector2(30, 0), 0.0f, seeker, {seeker}));
    EXPECT_EQ(a, m_Manager.FindNearestCharacter(origin, 1e9f, seeker, {seeker}));      // ties keep the first
    EXPECT_EQ(nullptr, m_Manager.FindNearestCharacter(origin, 900.0f, seeker, {seeker}));  // at the limit
    // With a excluded the next nearest is tie at 900, ahead of far at 10000. It lies on the other
    // side of the origin from a, so this query does not choose by side.
    EXPECT_EQ(tie, m_Manager.FindNearestCharacter(origin, 1e9f, seeker, {seeker, a}));

    // Dying, no health, inactive body or a firing-blocking behaviour: never a target.
    struct Disqualifier
    {
        const char* name;
        // A plain function pointer is enough, since the lambdas capture nothing and convert to it.
        void (*apply)(MgrTestCharacter*);
    } disqualifiers[] = {
        {"dying", [](MgrTestCharacter* c) { c->SetLifeState(GameCharacter::kLifeDying); }},
        {"death requested", [](MgrTestCharacter* c) { c->SetLifeState(GameCharacter::kLifeDeathRequested); }},
        {"no health", [](MgrTestCharacter* c) { c->SetHealth(0); }},
        {"body inactive", [](MgrTestCharacter* c) { c->m_bBody = false; }},
        {"inactive", [](MgrTestCharacter* c) { c->SetActive(false); }},
        {"blocks firing", [](MgrTestCharacter* c) { c->BlockFiring(); }},
    };
    for (const Disqualifier& d : disqualifiers)
    {
        SCOPED_TRACE(d.name);
        // At distance 1 the victim would beat a at 900, so getting a back shows that the victim
        // was passed over.
        MgrTestCharacter* victim = Make("Victim", false, 1, 0);
        d.apply(victim);
        EXPECT_EQ(a, m_Manager.FindNearestCharacter(origin, 1e9f, seeker, {seeker}));
        // The victim is removed before the next round; otherwise several would be present and a
        // wrong answer could not be tied to one disqualifier.
        m_Manager.QueueRemoval(victim);
        m_Manager.Update(nullptr, nullptr, 0.0f);
    }

    // A facing of 0 gives the seeker no direction and the query returns nothing, although a is in
    // range. The facing is set back at once because the overhead queries below depend on it.
    seeker->SetFacing(0);
    EXPECT_EQ(nullptr, m_Manager.FindNearestCharacter(origin, 1e9f, seeker, {seeker}));
    seeker->SetFacing(1);

    // Overhead: the facing side only, the one closest to straight above the origin.
    EXPECT_EQ(far, m_Manager.FindCharacterNearestOverhead(seeker, origin, {seeker}));
    // Without far, both a and tie remain at equal distance. Facing 1 selects the positive x side
    // and so a; facing -1 below selects tie.
    EXPECT_EQ(a, m_Manager.FindCharacterNearestOverhead(seeker, origin, {seeker, far}));
    seeker->SetFacing(-1);
    EXPECT_EQ(tie, m_Manager.FindCharacterNearestOverhead(seeker, origin, {seeker, far}));
    seeker->SetFacing(1);

    // Along a direction: the half-plane ahead, the nearest within it.
    EXPECT_EQ(tie, m_Manager.FindNearestCharacterAlong(seeker, origin, Vector2(-1, 0), false, {seeker}));
    // From (0, 50) the offset to far is (0, 50), which points along the direction. The offset to a
    // is (30, -50), which points against it, so a is not ahead.
    EXPECT_EQ(far, m_Manager.FindNearestCharacterAlong(seeker, Vector2(0, 50), Vector2(0, 1), false, {seeker}));
    // With the flag true the answer is a at 900 and not far at 10000, although the direction
    // points straight at far and the offset to a has no part along it.
    EXPECT_EQ(a, m_Manager.FindNearestCharacterAlong(seeker, origin, Vector2(0, 1), true, {seeker}));

    std::vector<GameCharacter*> inRange;
    // The limit is squared here too: 901 just lets in the two at 900. This query takes no
    // exclusion list, which is why the seeker is counted.
    m_Manager.CollectCharactersInRange(inRange, origin, 901.0f, false);
    EXPECT_EQ(3u, inRange.size());  // the seeker, a and tie; far is 100 away
}

TEST_F(GameCharacterMgrTest, SwipeJumpReferenceClearsAfterItsLifetime)
{
    GameSettings own;
    // The settings are a local object, so the previous ones have to be put back before the test
    // returns and the local one is gone.
    GameSettings* previous = SetGameSettings(&own);
    GameSettings* settings = &own;
    settings->SwipeJumpReferenceSet = true;
    settings->SwipeJumpReferenceAge = 0.0f;
    // The time passed to Update adds up in the age. After 0.03 the reference is still set, after
    // 0.06 it has expired, so its lifetime lies between the two. On expiry the age goes back to 0,
    // ready for the next reference.
    m_Manager.Update(nullptr, nullptr, 0.03f);
    EXPECT_TRUE(settings->SwipeJumpReferenceSet);
    m_Manager.Update(nullptr, nullptr, 0.03f);
    EXPECT_FALSE(settings->SwipeJumpReferenceSet);
    EXPECT_EQ(0.0f, settings->SwipeJumpReferenceAge);
    SetGameSettings(previous);
}

TEST_F(GameCharacterMgrTest, ResourceLoadCountsItsFixedCost)
{
    // The total is compared with its value before the load, so whatever the manager had counted
    // earlier does not matter.
    const int64_t before = m_Manager.GetTotalMemory();
    ASSERT_NE(nullptr, m_Manager.GetResource("test", "Character/Hero/Definition.xml"));
    EXPECT_EQ(before + 1372, m_Manager.GetTotalMemory());
    EXPECT_STREQ("GameCharacterMgr", m_Manager.GetName());
}

} // namespace
