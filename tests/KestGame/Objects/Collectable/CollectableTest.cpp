// Collectables: showing up after the spawn delay, magnet homing, who collects, triggers, the
// player's collect notification, the character switch and the start-up registration.

#include "KestEngine/Base/Graphics/KestSpriteHandle.h"
#include "KestEngine/Base/Misc/KestAttributeMap.h"
#include "KestGame/KestGameRegistration.h"
#include "KestGame/Manager/GameObjectSystem/ResourceManagerRegistry.h"
#include "KestGame/Objects/Collectable/Collectable.h"
#include "KestGame/Objects/GameObject/GameObjectServices.h"
#include "KestGame/Objects/Level/Level.h"
#include "Support/KestGameObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Stands in for the game services and records what collectables ask of them. Calls that send,
// report, switch or request append to vectors, while the two player queries answer from fields a
// test may set. Nothing here clears the vectors, so within one test the counts add up over several
// items and a later check must include the entries of earlier ones.
class CollectableServices : public GameObjectServices
{
public:
    GameObject* GetPlayerCharacter() override { return m_Player; }
    // Both vectors grow together, so one index gives the message and the sender of the same call.
    int SendLevelHudMessage(const TypeId& message, const TypeId& sender) override
    {
        m_HudMessages.push_back(message);
        m_HudSenders.push_back(sender);
        return 1;
    }
    int SendLevelMessage(const TypeId& message, const TypeId& sender) override
    {
        (void)sender;
        m_LevelMessages.push_back(message);
        return 1;
    }
    // Keeps the id of every flying item but only the amount of the latest call, so a test must
    // read the amount before another item flies.
    int AddHudFlyingItem(GameObject*, const char*, const float*, const TypeId& itemId, const Vector2&, const Vector2&,
                         int32_t amount) override
    {
        m_FlyingItems.push_back(itemId);
        m_FlyingAmount = amount;
        return 1;
    }
    void ReportCollectablePickup(const TypeName& typeName) override { m_Pickups.push_back(typeName.id); }
    // Compares ids, not text. A test sets m_PlayerName to make the name an item carries count as
    // the player's own.
    int IsPlayerCharacterNamed(const TypeName& name) override { return name.id == m_PlayerName.id ? 1 : 0; }
    // Only the target name is kept, copied into a std::string so the record does not depend on the
    // caller's buffer.
    int SwitchPlayerCharacter(const char* name, const TypeName&, const Vector2&, const TypeName&) override
    {
        m_Switches.push_back(name);
        return 1;
    }
    void RequestPlayerBehaviour(const TypeName& key) override { m_Behaviours.push_back(key.id); }

    GameObject* m_Player = nullptr;
    TypeName m_PlayerName;
    std::vector<TypeId> m_HudMessages, m_HudSenders, m_LevelMessages, m_FlyingItems, m_Pickups, m_Behaviours;
    std::vector<std::string> m_Switches;
    int32_t m_FlyingAmount = 0;
};

// Gives each test its own services double, a player character and helpers that build items. The
// two vectors hold strong references, so the raw pointers handed to tests stay valid until
// BeforeTearDown.
class CollectableTest : public KestGameObjectFixture
{
protected:
    // Types are registered before any item is made, because MakeItem loads through the manager of
    // the item's type. The character becomes the player only by being stored in the double; its x
    // of 200 puts it to the right of the items.
    void AfterSetUp() override
    {
        KestGameObjectFixture::AfterSetUp();
        RegisterGameTypes();
        m_Previous = SetGameObjectServices(&m_Services);
        m_Character = MakeObject(kCategoryCharacter, 200.0f, 0.0f);
        m_Services.m_Player = m_Character;
    }
    // Items and objects go first, while the double is still installed, so services used during
    // their destruction still reach it. The old services must then come back, because m_Services
    // dies with the fixture.
    void BeforeTearDown() override
    {
        m_Items.clear();
        m_Objects.clear();
        SetGameObjectServices(m_Previous);
    }

    // Returns a borrowed pointer; the strong reference in m_Objects keeps the object alive. The
    // two ownership flags are set before that first reference is taken.
    GameObject* MakeObject(uint32_t category, float x, float y)
    {
        GameObject* object = new GameObject();
        object->m_bManaged = true;
        object->m_bHeapOwned = true;
        object->SetCategoryBits(category);
        object->SetPosition(x, y, 0.0f);
        m_Objects.push_back(KestStrongRef<GameObject>(object));
        return object;
    }

    /// A collectable with the properties of the map, 'main' > 'body' (a sprite) unless told
    /// otherwise, refreshed and played.
    template <class T = Collectable>
    T* MakeItem(AttributeMap* map = nullptr, bool withBody = true)
    {
        // T must derive from Collectable, since the item is held through a
        // KestStrongRef<Collectable>.
        T* item = new T();
        item->m_bManaged = true;
        item->m_bHeapOwned = true;
        m_Items.push_back(KestStrongRef<Collectable>(item));
        // Properties are read before the load and the refresh message, so values such as the spawn
        // delay are in place when the item starts. A null map leaves the defaults.
        if (map)
        {
            AttributeReader reader(map);
            item->VisitProperties(&reader);
        }
        // The type's manager binds it (a missing file gives the default record).
        EXPECT_EQ(item->Load("Collectables/Item.xml"), 1);
        KestSceneNode* root = NewNode<KestSceneNode>(TypeId('r', 'o', 'o', 't'));
        KestSceneNode* main = NewNode<KestSceneNode>(TypeId('m', 'a', 'i', 'n'));
        main->SetParent(root);
        if (withBody)
            NewNode<KestSpriteHandle>(TypeId('b', 'o', 'd', 'y'))->SetParent(main);
        // The tree is complete before BindSceneGraph runs, so the item can find 'main' and, if it
        // was made, 'body'.
        item->SetSceneGraphRoot(root);
        root->SetParent(item);
        item->BindSceneGraph();
        static const TypeId kSender('t', 'e', 's', 't');
        static const TypeId kRefresh('r', 'e', 'f', 'r');
        item->HandleMessage(&kSender, &kRefresh);
        item->Play();
        return item;
    }

    // Takes no reference itself: the caller has to attach the node to a parent or hand it to an
    // item.
    template <class T>
    static T* NewNode(const TypeId& name)
    {
        T* node = new T();
        node->m_bManaged = true;
        node->m_bHeapOwned = true;
        node->SetName(name);
        return node;
    }

    // One call is one frame: updating this timer is what moves the spawn delay, the homing and the
    // pending character switch forward.
    void Step(float seconds) { m_Engine->GetTimer(3)->Update(seconds); }

    // Declared ahead of the vectors, so it is destroyed after them.
    CollectableServices m_Services;
    GameObjectServices* m_Previous = nullptr;
    GameObject* m_Character = nullptr;
    std::vector<KestStrongRef<Collectable>> m_Items;
    std::vector<KestStrongRef<GameObject>> m_Objects;
};

TEST_F(CollectableTest, TheItemShowsUpOnceTheSpawnDelayHasPassed)
{
    AttributeMap map;
    SetAttribute(&map, KestStringRef("InitialSpawnDelay"), "2.5");
    Collectable* later = MakeItem(&map);  // before any frame: the timer's step is 0
    EXPECT_EQ(later->GetLifeState(), 1);
    for (int i = 0; i < 4; ++i)
        Step(0.5f);
    EXPECT_EQ(later->GetLifeState(), 1);  // 2.0 s gathered
    // The fifth half second brings the total to exactly 2.5 s. The item passes through state 2 for
    // one frame before it reaches 4.
    Step(0.5f);
    EXPECT_EQ(later->GetLifeState(), 2);
    Step(0.5f);
    EXPECT_EQ(later->GetLifeState(), 4);

    // Without a delay the item shows up at once.
    Collectable* now = MakeItem();
    EXPECT_EQ(now->GetLifeState(), 4);
    EXPECT_EQ(now->GetState(), kSceneNodePlaying);
}

TEST_F(CollectableTest, AMagnetVolumeOnlySetsTheTargetAndTheItemHomes)
{
    Collectable* item = MakeItem();
    item->TouchedBy(m_Character, kCategoryPickupMagnetVolume);
    EXPECT_EQ(item->GetCollectTarget(), m_Character);
    EXPECT_FALSE(item->IsCollected());
    Step(0.1f);  // magnet state 0 -> 2
    EXPECT_EQ(item->GetMagnetState(), 2);
    Step(0.1f);  // starts at 220 px/s, +1200 px/s^2
    EXPECT_EQ(item->GetMagnetState(), 3);
    const Vector2 v = item->GetHomingVelocity();
    // One homing frame gives 220 + 1200 x 0.1 = 340 px/s.
    EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y), 340.0f, 2.0f);
    EXPECT_GT(v.x, 0.0f);  // towards the character on the right
    // Another 20 s of acceleration would give more than 24,000 px/s without a limit, so the check
    // below does exercise the 12,000 cap; the factor 1.01 leaves room for rounding.
    for (int i = 0; i < 200; ++i)
        Step(0.1f);
    const Vector2 fast = item->GetHomingVelocity();
    EXPECT_LE(std::sqrt(fast.x * fast.x + fast.y * fast.y), 12000.0f * 1.01f);
    item->TouchedBy(m_Character, kCategoryCharacter);
    EXPECT_TRUE(item->IsCollected());
}

TEST_F(CollectableTest, OnlyCharactersAndVehiclesCollectAndOnlyThePlayerIsTold)
{
    GameObject* vehicle = MakeObject(kCategoryVehicle, 0.0f, 0.0f);
    // Has the character bit, yet the added projectile bit rules it out both as collector and as
    // magnet target.
    GameObject* mixed = MakeObject(kCategoryCharacter | kCategoryProjectile, 0.0f, 0.0f);
    Collectable* byVehicle = MakeItem();
    byVehicle->TouchedBy(mixed, 0);
    EXPECT_FALSE(byVehicle->IsCollected());
    byVehicle->TouchedBy(mixed, kCategoryPickupMagnetVolume);
    EXPECT_EQ(byVehicle->GetCollectTarget(), nullptr);
    // The touch category is 0, so the vehicle qualifies by its own category bits. It is not
    // m_Player, hence no HUD message and no pickup report.
    byVehicle->TouchedBy(vehicle, 0);
    EXPECT_TRUE(byVehicle->IsCollected());
    EXPECT_EQ(byVehicle->GetCollectCount(), 1);
    EXPECT_TRUE(m_Services.m_HudMessages.empty());
    EXPECT_TRUE(m_Services.m_Pickups.empty());

    // The player: the mission event and the HUD message, the type id standing in for a Name.
    Collectable* byPlayer = MakeItem();
    byPlayer->TouchedBy(m_Character, 0);
    ASSERT_EQ(m_Services.m_HudMessages.size(), 1u);
    EXPECT_EQ(m_Services.m_HudMessages[0], TypeId('c', 'o', 'l', 'l'));
    EXPECT_EQ(m_Services.m_HudSenders[0], TypeId('c', 'o', 'l', 'l'));
    EXPECT_EQ(m_Services.m_Pickups.size(), 1u);
    EXPECT_EQ(byPlayer->GetLifeState(), 5);
}

TEST_F(CollectableTest, TriggersNeverReviveACollectedItem)
{
    static const TypeId kSender('t', 'e', 's', 't');
    const TypeName on("TriggerOn");
    const TypeName off("TriggerOff");
    Collectable* item = MakeItem();
    // This first off and on pair shows that the triggers work at all; without it the last check
    // could pass on an item that ignores them.
    item->HandleMessage(&kSender, &off.id);
    EXPECT_NE(item->GetState(), kSceneNodePlaying);
    item->HandleMessage(&kSender, &on.id);
    EXPECT_EQ(item->GetState(), kSceneNodePlaying);
    item->TouchedBy(m_Character, 0);
    item->HandleMessage(&kSender, &off.id);
    item->HandleMessage(&kSender, &on.id);
    EXPECT_NE(item->GetState(), kSceneNodePlaying);
}

TEST_F(CollectableTest, FlyToHUDNeedsABodyAndUsesTheName)
{
    AttributeMap map;
    SetAttribute(&map, KestStringRef("TransitionType"), "TransitionToHUD");
    SetAttribute(&map, KestStringRef("Name"), "Coin");
    SetAttribute(&map, KestStringRef("ScoreAmount"), "5");
    Collectable* flying = MakeItem(&map);
    flying->TouchedBy(m_Character, 0);
    ASSERT_EQ(m_Services.m_FlyingItems.size(), 1u);
    EXPECT_EQ(m_Services.m_FlyingItems[0], TypeName("Coin").id);
    EXPECT_EQ(m_Services.m_FlyingAmount, 5);
    // The flying item replaces the plain HUD message, it does not come on top of it.
    EXPECT_TRUE(m_Services.m_HudMessages.empty());

    // Without a body the HUD gets the plain message; the item is 20 x 20.
    Collectable* bodiless = MakeItem(&map, false);
    EXPECT_EQ(bodiless->GetDimensionsW(), 20);
    EXPECT_EQ(bodiless->GetDimensionsH(), 20);
    bodiless->TouchedBy(m_Character, 0);
    // Still the one entry of the first item.
    EXPECT_EQ(m_Services.m_FlyingItems.size(), 1u);
    ASSERT_EQ(m_Services.m_HudMessages.size(), 1u);
    EXPECT_EQ(m_Services.m_HudMessages[0], TypeName("Coin").id);
}

TEST_F(CollectableTest, TheCharacterSwitchRunsOnTheNextUpdate)
{
    AttributeMap map;
    SetAttribute(&map, KestStringRef("CharacterToSwitchTo"), "Mech");
    SetAttribute(&map, KestStringRef("CharacterSwitchToBehaviourName"), "Hover");
    Collectable* item = MakeItem(&map);
    item->TouchedBy(m_Character, 0);
    // The touch only notes the switch; the services hear of it in the next frame.
    EXPECT_TRUE(m_Services.m_Switches.empty());
    Step(0.1f);
    ASSERT_EQ(m_Services.m_Switches.size(), 1u);
    EXPECT_EQ(m_Services.m_Switches[0], "Mech");
    ASSERT_EQ(m_Services.m_LevelMessages.size(), 1u);
    EXPECT_EQ(m_Services.m_LevelMessages[0], TypeName("PlayerSwitched").id);
    // Looks at the last entry because the collection itself has already sent a HUD message.
    EXPECT_EQ(m_Services.m_HudMessages.back(), TypeName("UpdatePlayerIcon").id);
    EXPECT_EQ(m_Services.m_Behaviours.size(), 1u);
    Step(0.1f);
    EXPECT_EQ(m_Services.m_Switches.size(), 1u);  // once per collection

    // Naming the player's own character switches nothing, but the behaviour is still asked for.
    m_Services.m_PlayerName = TypeName("Mech");
    Collectable* own = MakeItem(&map);
    own->TouchedBy(m_Character, 0);
    Step(0.1f);
    EXPECT_EQ(m_Services.m_Switches.size(), 1u);
    // Behaviour requests go from 1 to 2 while the switches stay at 1, so the two do not depend on
    // each other.
    EXPECT_EQ(m_Services.m_Behaviours.size(), 2u);
}

TEST_F(CollectableTest, ACompletedLevelRefusesItemsThatSaySo)
{
    AttributeMap map;
    SetAttribute(&map, KestStringRef("DisableCreateIfLevelComplete"), "true");
    // Built by hand because MakeItem would refresh and play the item, while this test calls
    // Refresh with its own level and reads the result.
    Collectable* item = new Collectable();
    item->m_bManaged = true;
    item->m_bHeapOwned = true;
    m_Items.push_back(KestStrongRef<Collectable>(item));
    AttributeReader reader(&map);
    item->VisitProperties(&reader);
    Level level;
    level.SetCompleted(true);
    EXPECT_EQ(item->Refresh(nullptr, &level), 0);
    // The same item is accepted once the level is open again, so a refusal is not remembered.
    level.SetCompleted(false);
    EXPECT_EQ(item->Refresh(nullptr, &level), 1);
    EXPECT_EQ(item->GetCategoryBits(), uint32_t(kCategoryCollectable));
}

TEST_F(CollectableTest, BothCollectableTypesHaveManagersAndCreators)
{
    ResourceManagerRegistry& registry = ResourceManagerRegistry::Instance();
    IGameObjectResourceManager* plain = registry.Find(ResourceManagerRegistry::kObjectTypes, TypeId('c', 'o', 'l', 'l'));
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(plain->GetName(), "CollectableManager");
    // The four-character id and the class name lead to the same manager object, not to two of a
    // kind.
    EXPECT_EQ(registry.Find(ResourceManagerRegistry::kObjectTypes, TypeName("Collectable").id), plain);
    IGameObjectResourceManager* hud =
        registry.Find(ResourceManagerRegistry::kObjectTypes, TypeName("TransitionToHUDCollectable").id);
    ASSERT_NE(hud, nullptr);
    EXPECT_STREQ(hud->GetName(), "TransitionToHUDCollectableManager");
    EXPECT_NE(NodeTypeRegistry<Collectable>::Instance().Find(TypeId('c', 'o', 'l', 'l')), nullptr);
    EXPECT_NE(NodeTypeRegistry<GameObject>::Instance().Find(TypeName("TransitionToHUDCollectable").id), nullptr);
    // Creation goes through the KestNode registry, and the strong reference owns the result.
    KestStrongRef<KestNode> made(
        NodeTypeRegistry<KestNode>::Instance().Create("test", TypeName("TransitionToHUDCollectable").id, nullptr));
    ASSERT_NE(made.Get(), nullptr);
    EXPECT_EQ(*made->GetType(), TypeName("TransitionToHUDCollectable").id);

    // A player collection of the HUD kind reports its type name to the missions.
    TransitionToHUDCollectable* item = MakeItem<TransitionToHUDCollectable>();
    item->TouchedBy(m_Character, 0);
    ASSERT_EQ(m_Services.m_Pickups.size(), 1u);
    EXPECT_EQ(m_Services.m_Pickups[0], TypeName("TransitionToHUDCollectable").id);
}
} // namespace
