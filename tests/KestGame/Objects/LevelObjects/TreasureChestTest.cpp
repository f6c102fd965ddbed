// Treasure chests, their passages out and markers in, and the terrain markers.

#include "LevelObjectTestSupport.h"
#include "KestEngine/Base/Misc/KestAttributeMap.h"
#include "KestGame/Objects/Transition/FadeInOutNode.h"

#include <gtest/gtest.h>

namespace
{
/// A chest that records its opening sounds and the characters it asks for.
class RecordingChest : public TreasureChest
{
public:
    // Only calls with an actual sound node are counted, so a 1 also shows that the chest found the
    // "open" node of its prototype.
    int m_Sounds = 0;
    std::vector<Vector2> m_Spawns;

protected:
    void PlaySound(KestSfxHandle* sound) override
    {
        m_Sounds += sound ? 1 : 0;
        TreasureChest::PlaySound(sound);
    }
    // Does not call the base class, so no character is created; the requested position is all that
    // is kept.
    void BringCharacterIn(float x, float y) override { m_Spawns.push_back(Vector2(x, y)); }
};

void ChestPrototype(KestSceneNode* prototype)
{
    KestSceneNode* main = AddTestNode(prototype, "main");
    AddTestNode<KestSpriteHandle>(main, "ches");
    AddSound(main, "open");
}

class TreasureChestTest : public ::testing::Test
{
protected:
    RecordingChest* MakeChest(float x, float y)
    {
        // MakeLevelObject is instantiated for TreasureChest and returns that type. The cast back
        // is valid because the object handed in is the RecordingChest made here.
        return static_cast<RecordingChest*>(m_Scene.MakeLevelObject<TreasureChest, TreasureChestInfo>(
            x, y, "<Definition/>", ChestPrototype, new RecordingChest()));
    }
    void Update(GameObject* object) { object->Update(m_Scene.m_LevelServices.FindWorldState(), &m_Scene.m_Level); }
    void Enter(GameObject* object) { object->OnLevelEnter(m_Scene.m_LevelServices.FindWorldState(), &m_Scene.m_Level); }

    LevelObjectScene m_Scene;
};

TEST_F(TreasureChestTest, TheChestsSensorOpeningAndJumpIn)
{
    RecordingChest* chest = MakeChest(300.0f, 100.0f);
    ASSERT_NE(nullptr, chest->GetBox2DBody());
    b2Fixture* fixture = chest->GetBox2DBody()->GetFixtureList();
    ASSERT_NE(nullptr, fixture);
    EXPECT_TRUE(fixture->IsSensor());
    EXPECT_EQ(32, fixture->GetFilterData().maskBits);
    EXPECT_EQ(1, fixture->GetFilterData().categoryBits);
    const b2PolygonShape* box = static_cast<const b2PolygonShape*>(fixture->GetShape());
    // Shape coordinates are in physics units, 30 pixels each. The box is centred 128 pixels along
    // y from the body's origin and has a half height of 256, so its far edge lies at 384 / 30 =
    // 12.8.
    EXPECT_NEAR(128.0f / 30.0f, box->m_centroid.y, 1e-4f);
    float maxX = 0.0f, maxY = 0.0f;
    for (int i = 0; i < box->m_count; ++i)
    {
        maxX = std::max(maxX, box->m_vertices[i].x);
        maxY = std::max(maxY, box->m_vertices[i].y);
    }
    // The sensor reaches 32 pixels beyond the chest on either side.
    EXPECT_NEAR((chest->GetDimensionsW() * 0.5f + 32.0f) / 30.0f, maxX, 1e-4f);
    EXPECT_NEAR((128.0f + 256.0f) / 30.0f, maxY, 1e-4f);
    EXPECT_EQ(45.0f, chest->GetPosition()[2]);
    EXPECT_EQ(chest, chest->GetChestMain()->GetParent());

    // A sheet that does not animate: open on the first update, waiting on the second. The
    // services the characters' behaviours ask answer that it can be entered only then.
    GameObjectServices services;
    EXPECT_EQ(TreasureChest::kOpenNow, chest->GetChestState());
    EXPECT_EQ(0, chest->m_Sounds);
    Update(chest);
    EXPECT_EQ(TreasureChest::kOpened, chest->GetChestState());
    EXPECT_EQ(0, services.IsTreasureChestOpen(chest));
    EXPECT_EQ(1, chest->m_Sounds);
    Update(chest);
    EXPECT_EQ(TreasureChest::kWaiting, chest->GetChestState());
    EXPECT_EQ(1, services.IsTreasureChestOpen(chest));
    // The query accepts other nodes as well and answers 0 for one that is not a chest, here the
    // chest's own child.
    EXPECT_EQ(0, services.IsTreasureChestOpen(chest->GetChestMain()));
    // Waiting is a resting state: a further update neither moves on nor plays the sound again.
    Update(chest);
    EXPECT_EQ(TreasureChest::kWaiting, chest->GetChestState());
    EXPECT_EQ(1, chest->m_Sounds);

    // The jump-in behaviour's state 6 starts the level's fade.
    m_Scene.m_Level.CreateFadeNode();
    FadeInOutNode* fade = NodeCast<FadeInOutNode>(m_Scene.m_Level.GetFadeNode().Get());
    ASSERT_NE(nullptr, fade);
    // Setting the state does not start the fade by itself; it is the next update that sees
    // kPlayerInside, starts the fade and moves on to kFinished.
    services.SetTreasureChestState(chest, TreasureChest::kPlayerInside);
    EXPECT_EQ(TreasureChest::kPlayerInside, chest->GetChestState());
    Update(chest);
    EXPECT_EQ(TreasureChest::kFinished, chest->GetChestState());
    EXPECT_TRUE(fade->IsTransitioningIn());
}

TEST_F(TreasureChestTest, ATouchMakesTheChestTheCharactersTouchedObjectUntilItLeaves)
{
    RecordingChest* chest = MakeChest(300.0f, 100.0f);
    TestCharacter* player = m_Scene.MakeWalker(300.0f, 120.0f, true);
    // Two updates bring the chest to kWaiting, where it can be entered, so the refusal below is
    // due to the missing contact and not to a closed chest.
    for (int i = 0; i < 2; ++i)
        Update(chest);
    EXPECT_FALSE(player->TryTreasureChestJumpIn());  // nothing touched yet

    chest->OnIntersection(player, nullptr, nullptr, nullptr);
    // Held by reference, so the checks below see the character's live timer after each callback
    // and update.
    ChestContactTimer& contact = player->GetChestContactTimer();
    EXPECT_EQ(chest, contact.chest.Get());
    EXPECT_TRUE(contact.active);
    EXPECT_FLOAT_EQ(0.2f, contact.duration);
    EXPECT_FLOAT_EQ(300.0f, contact.position.x);

    // Leaving only clears the active flag; the chest is remembered for the 0.2 s duration. After
    // 0.1 s it is still there, and once 0.1 + 0.15 has passed that time it is dropped.
    chest->OnEndContact(player, nullptr, nullptr, nullptr);
    EXPECT_FALSE(contact.active);
    contact.Update(0.1f);
    EXPECT_EQ(chest, contact.chest.Get());
    contact.Update(0.15f);
    contact.Update(0.01f);
    EXPECT_EQ(nullptr, contact.chest.Get());

    // Only the character category counts.
    StaticPhysicsGameObject* block = m_Scene.MakeBlock(0.0f, 0.0f, 10.0f, 10.0f);
    chest->OnBeginContact(block, nullptr, nullptr, nullptr);
    EXPECT_EQ(nullptr, contact.chest.Get());
}

TEST_F(TreasureChestTest, AChestBringsItsCharacterInAtTheFirstMarkerOncePerEntry)
{
    RecordingChest* chest = MakeChest(300.0f, 100.0f);
    TreasureChestIn* first = m_Scene.MakeLevelObject<TreasureChestIn>(10.0f, 20.0f);
    TreasureChestIn* second = m_Scene.MakeLevelObject<TreasureChestIn>(30.0f, 40.0f);
    StaticPhysicsGameObject* other = m_Scene.MakeBlock(0.0f, 0.0f, 10.0f, 10.0f);
    // The order of the listeners matters: the block comes first to show that listeners which are
    // not markers are skipped, and the second marker must lose to the first.
    chest->AddTriggerListener(other);
    chest->AddTriggerListener(first);
    chest->AddTriggerListener(second);

    // MakeChest has already entered the chest once; a further entry must still ask for nobody
    // while no character type is set.
    Enter(chest);
    EXPECT_TRUE(chest->m_Spawns.empty());  // no character type


    {
        // The map and its reader live only in this block, so the ids checked afterwards must be
        // held by the chest itself.
        AttributeMap attributes;
        SetAttribute(&attributes, KestStringRef::FromId(TypeName("CharacterTypeName").id), "Pirate");
        SetAttribute(&attributes, KestStringRef::FromId(TypeName("CharacterIdentifierName").id), "Captain");
        AttributeReader reader(&attributes);
        chest->VisitProperties(&reader);
    }
    EXPECT_EQ(TypeName("Pirate").id, chest->GetCharacterType().id);
    EXPECT_EQ(TypeName("Captain").id, chest->GetCharacterIdentifier().id);
    Enter(chest);
    ASSERT_EQ(1u, chest->m_Spawns.size());
    EXPECT_FLOAT_EQ(10.0f, chest->m_Spawns[0].x);
    EXPECT_FLOAT_EQ(20.0f, chest->m_Spawns[0].y);
    // The request belongs to the entry, not to the chest's lifetime: entering again asks a second
    // time, and the two markers still produce one request per entry.
    Enter(chest);
    EXPECT_EQ(2u, chest->m_Spawns.size());

    RecordingChest* lonely = MakeChest(500.0f, 100.0f);
    lonely->AddTriggerListener(other);
    Enter(lonely);
    EXPECT_TRUE(lonely->m_Spawns.empty());
}

TEST_F(TreasureChestTest, APassageOutFadesMovesThePlayerToTheFirstChestAndRearms)
{
    m_Scene.m_Level.CreateFadeNode();
    FadeInOutNode* fade = NodeCast<FadeInOutNode>(m_Scene.m_Level.GetFadeNode().Get());
    TreasureChestOut* passage = m_Scene.MakeLevelObject<TreasureChestOut>(
        50.0f, 50.0f, "<Definition><ComponentInfo><Params/></ComponentInfo></Definition>");
    RecordingChest* chest = MakeChest(400.0f, 80.0f);
    RecordingChest* later = MakeChest(600.0f, 80.0f);
    StaticPhysicsGameObject* other = m_Scene.MakeBlock(0.0f, 0.0f, 10.0f, 10.0f);
    passage->AddTriggerListener(other);
    // This chest is the first listener that is a chest, so it is the destination; the block before
    // it and the later chest must not be chosen.
    passage->AddTriggerListener(chest);
    passage->AddTriggerListener(later);
    TestCharacter* player = m_Scene.MakeWalker(50.0f, 50.0f, true);
    TestCharacter* enemy = m_Scene.MakeWalker(60.0f, 50.0f, false);
    m_Scene.Activate(player, 50.0f, 50.0f);

    ASSERT_NE(nullptr, passage->GetBox2DBody());
    EXPECT_EQ(1, passage->GetPassageState());
    passage->OnBeginContact(enemy, nullptr, nullptr, nullptr);  // any character starts it
    EXPECT_EQ(2, passage->GetPassageState());
    // The contact only sets state 2. The update that follows starts the fade and goes to 3, so a
    // touch alone changes nothing on screen.
    Update(passage);
    EXPECT_EQ(3, passage->GetPassageState());
    EXPECT_TRUE(fade->IsTransitioning());
    passage->OnBeginContact(player, nullptr, nullptr, nullptr);  // ignored meanwhile
    EXPECT_EQ(3, passage->GetPassageState());

    // The fade is stepped by hand, as the passage's update does not advance it. Once it has
    // finished, a single update moves the player, replays the music, snaps the camera, starts the
    // fade back and lands in state 5.
    fade->Step(1.0f);
    Update(passage);
    EXPECT_EQ(5, passage->GetPassageState());
    const b2Vec2 at = player->GetBox2DBody()->GetPosition();
    // The body's position is converted back to pixels with the factor 30. The player stands at the
    // first chest's x of 400 and at its y of 80 plus 20.
    EXPECT_NEAR(400.0f, at.x * 30.0f, 1e-2f);
    EXPECT_NEAR(100.0f, at.y * 30.0f, 1e-2f);
    EXPECT_EQ(1, m_Scene.m_LevelServices.m_MusicReplays);
    EXPECT_EQ(1, m_Scene.m_LevelServices.m_CameraSnaps);
    EXPECT_TRUE(fade->IsTransitioningOut());

    // Rearming takes two updates after the fade has ended: the first goes to 0 and the second to
    // 1, where a touch counts again.
    fade->Step(1.0f);
    Update(passage);
    EXPECT_EQ(0, passage->GetPassageState());
    Update(passage);
    EXPECT_EQ(1, passage->GetPassageState());

    // Without a fade node the passage stops for good at 3: nobody is moved.
    LevelObjectScene bare;
    TreasureChestOut* stuck = bare.MakeLevelObject<TreasureChestOut>(0.0f, 0.0f);
    TestCharacter* walker = bare.MakeWalker(0.0f, 0.0f, true);
    stuck->OnBeginContact(walker, nullptr, nullptr, nullptr);
    // The first update goes from 2 to 3, and the other two show that the passage stays there.
    for (int i = 0; i < 3; ++i)
        stuck->Update(bare.m_LevelServices.FindWorldState(), &bare.m_Level);
    EXPECT_EQ(3, stuck->GetPassageState());
    EXPECT_EQ(0, bare.m_LevelServices.m_CameraSnaps);
}

TEST_F(TreasureChestTest, TerrainMarkersAreNeverAimedAt)
{
    TerrainBegin* begin = m_Scene.MakeLevelObject<TerrainBegin>(0.0f, 0.0f);
    TerrainEnd* end = m_Scene.MakeLevelObject<TerrainEnd>(100.0f, 0.0f);
    StaticPhysicsGameObject* block = m_Scene.MakeBlock(50.0f, 0.0f, 10.0f, 10.0f);
    // The casts give the list a single element type, which the loop needs because the three
    // pointers differ in class.
    for (GameObject* object : {static_cast<GameObject*>(begin), static_cast<GameObject*>(end),
                               static_cast<GameObject*>(block)})
    {
        // Markers and block get the same health and are both playing, so the difference in the
        // answers below comes from the markers themselves.
        object->SetHealth(10);
        object->Play();
    }
    EXPECT_EQ(0, begin->CanBeTargeted());
    EXPECT_EQ(0, end->CanBeTargeted());
    EXPECT_FALSE(GameObject::IsAimTarget(begin));
    EXPECT_FALSE(GameObject::IsAimTarget(end));
    EXPECT_TRUE(GameObject::IsAimTarget(block));

    TestCharacter* hunter = m_Scene.MakeWalker(0.0f, 0.0f, false);
    hunter->SetTarget(block);
    EXPECT_FALSE(hunter->DropUnaimableTarget());
    EXPECT_EQ(block, hunter->GetTarget());
    // SetTarget takes a marker without objection; it is DropUnaimableTarget that clears it, and
    // its result tells whether a target was dropped.
    hunter->SetTarget(end);
    EXPECT_TRUE(hunter->DropUnaimableTarget());
    EXPECT_EQ(nullptr, hunter->GetTarget());

    EXPECT_STREQ("TerrainBegin", begin->GetTypeName());
    EXPECT_EQ(TypeId('t', 'e', 'n', 'd'), *end->GetType());
}
}  // namespace
